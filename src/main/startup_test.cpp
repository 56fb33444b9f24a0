/*
 * Tests the decisions taken around startup: command-line mode, first address, web view environment
 * defaults, window title and language from the locale, and the labels and sizes of further
 * windows. Most are tables of input and expected answer. The environment tests change the
 * variables of the test process itself, so they first set or clear what they depend on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "main/locale_env.h"
#include "main/setup.h"
#include "main/startup.h"
#include "main/window_commands.h"
#include "ovrin/build_settings.h"

namespace ovrin::app {
namespace {

const std::string PANEL(settings::PANEL_ADDRESS);
const std::string PERSIAN(settings::PERSIAN_TITLE);

// Sets exactly the given locale variables for one case and restores a clean slate after.
class LocaleEnv {
public:
    // All four variables are cleared first, so a locale set on the machine running the tests
    // cannot decide a case.
    explicit LocaleEnv(const std::map<std::string, std::string>& values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    ~LocaleEnv() {
        // Leaves the variables unset; values from before the first case are not brought back.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    }
};

// A flag must equal a whole argument, in lower case and without "=1". When both flags are given
// the sign-in state wins in either order.
TEST(CliMode, FlagsMatchWholeArgumentsAndStateWins) {
    using V = std::vector<std::string>;
    EXPECT_EQ(scan_cli_mode(V{"prog"}), CliMode::None);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--ovrin-signout"}), CliMode::SignOut);
    EXPECT_EQ(scan_cli_mode(V{"prog", "x", "--ovrin-signout", "--ovrin-signin-state"}),
              CliMode::SigninState);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--ovrin-signin-state", "--ovrin-signout"}),
              CliMode::SigninState);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--OVRIN-SIGNOUT"}), CliMode::None);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--ovrin-signout=1"}), CliMode::None);
    EXPECT_EQ(scan_cli_mode(V{"--ovrin-signout"}), CliMode::SignOut);  // the program name counts
}

// The host must match in full but in any letter case; a port, a user part and surrounding spaces
// are allowed, and the argument is then returned unchanged, spaces included. Everything else falls
// back to the panel address.
TEST(StartUrl, OnlyHttpsOnThePanelHostIsTakenAsTyped) {
    struct Case {
        std::optional<std::string> argument;
        std::string expected;
    };
    const std::string host(settings::WEB_HOST);
    const std::vector<Case> cases = {
        {std::nullopt, PANEL},
        {"https://" + host + "/app/other", "https://" + host + "/app/other"},
        {"https://" + host + ":8443/x", "https://" + host + ":8443/x"},
        {"https://user@" + host + "/x", "https://user@" + host + "/x"},
        {"HTTPS://PLAY.OVRIN.EXAMPLE/x", "HTTPS://PLAY.OVRIN.EXAMPLE/x"},
        {"  https://" + host + "/x ", "  https://" + host + "/x "},
        {"http://" + host + "/x", PANEL},
        {"https://other.example/x", PANEL},
        {"/app/orbit-pad", PANEL},
        {"word", PANEL},
        {"--OVRIN-SIGNOUT", PANEL},
        {"--ovrin-signout=yes", PANEL},
        {"https://" + host + ".evil.example/", PANEL},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"prog"};
        if (c.argument) args.push_back(*c.argument);
        // A valid address in third place shows that just the first argument after the program name
        // is considered. The case without an argument drops it again, leaving the program name
        // alone.
        args.push_back("https://" + host + "/ignored-third");
        if (!c.argument) args.resize(1);
        EXPECT_EQ(choose_start_url(args), c.expected) << c.argument.value_or("(none)");
    }
}

TEST(EnvDefaults, SetOnlyWhereUnset) {
    // "0" and the empty string both count as set, so the defaults must leave them alone.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
    setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "", 1);
    apply_webview_env_defaults();
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "");
    unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");
    apply_webview_env_defaults();
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
}

// The locale is the first usable value of LC_ALL, LC_MESSAGES and LANG, where blank or non-UTF-8
// values are passed over. With no locale, or with C, C.UTF-8 or POSIX, LANGUAGE is ignored.
// Otherwise its first non-blank entry decides: " :fa:en" over en_US gives the Persian title, while
// " : " has no such entry and de_DE stands.
TEST(Locale, TitleForLocale) {
    struct Case {
        std::map<std::string, std::string> env;
        bool persian;
    };
    const std::vector<Case> cases = {
        {{}, false},
        {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "fa"}}, false},
        {{{"LC_MESSAGES", "   "}, {"LANG", "fa_IR.UTF-8"}}, true},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", " :fa:en"}}, true},
        {{{"LANG", "fa_IR"}, {"LANGUAGE", "en"}}, false},
        {{{"LANGUAGE", "fa"}}, false},
        {{{"LANG", "POSIX"}, {"LANGUAGE", "fa"}}, false},
        {{{"LANG", "c"}, {"LANGUAGE", "fa"}}, true},  // the C tests are case-sensitive
        {{{"LANG", "de_DE"}, {"LANGUAGE", " : "}}, false},
        {{{"LC_ALL", "\u00a0fa_IR\u3000"}}, true},
        {{{"LC_ALL", "\xff"}, {"LANG", "fa_IR"}}, true},  // not UTF-8: absent
    };
    for (const auto& c : cases) {
        // Built inside the loop so that each case's variables are cleared before the next begins.
        LocaleEnv env(c.env);
        std::string label;
        for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
        EXPECT_EQ(title_for_locale(), c.persian ? PERSIAN : std::string("Orbit Pad")) << label;
    }
}

// The language is the part before '_', '-' or '@', in lower case. A C.UTF-8 value is passed over
// here in favour of the next variable, so LC_MESSAGES=C.UTF-8 with LANG=de_DE.UTF-8 gives "de".
// Unlike the title, the value is not trimmed: a leading space yields no language.
TEST(Locale, BootLanguage) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{{"LC_ALL", "fa_IR.UTF-8"}}, "fa"},
        {{{"LC_MESSAGES", "C.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "de"},
        {{{"LANG", "EN"}}, "en"},
        {{{"LANG", "POSIX"}}, ""},
        {{{"LANG", " fa_IR"}}, ""},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "pt-BR"}}, "pt"},
        {{}, ""},
        {{{"LANG", "sr@latin"}}, "sr"},
    };
    for (const auto& c : cases) {
        LocaleEnv env(c.env);
        EXPECT_EQ(boot_language(), c.expected);
    }
}

// ASCII letters, digits, '-' and '_' are kept and the rest is dropped, so the accented letters
// vanish from the sixth case. The result is cut to 48 characters, and an empty one becomes the
// default label.
TEST(FurtherWindows, LabelCleaning) {
    EXPECT_EQ(further_window_label(std::nullopt), "ovrin-game");
    EXPECT_EQ(further_window_label(std::string()), "ovrin-game");
    EXPECT_EQ(further_window_label(std::string("abc 123")), "abc123");
    EXPECT_EQ(further_window_label(std::string("!@#$ %^")), "ovrin-game");
    EXPECT_EQ(further_window_label(std::string(60, 'x')), std::string(48, 'x'));
    EXPECT_EQ(further_window_label(std::string("private-\u00e9t\u00e9_1")), "private-t_1");
    EXPECT_EQ(further_window_label(std::string("main")), "main");
}

// A missing dimension takes its default, 1280 by 800, and a given one is clamped. The lower limits
// differ: a width of 100 becomes 320 for window_ctl_size but 480 for further_window_size.
TEST(FurtherWindows, SizeClamps) {
    auto ctl = window_ctl_size(std::nullopt, std::nullopt);
    EXPECT_EQ(ctl.width, 1280);
    EXPECT_EQ(ctl.height, 800);
    ctl = window_ctl_size(100, 10000);
    EXPECT_EQ(ctl.width, 320);
    EXPECT_EQ(ctl.height, 4320);
    auto further = further_window_size(100, std::nullopt);
    EXPECT_EQ(further.width, 480);
    EXPECT_EQ(further.height, 800);
    further = further_window_size(1e9, 1);
    EXPECT_EQ(further.width, 7680);
    EXPECT_EQ(further.height, 360);
}

// Just the four bytes "http" are compared, without trimming or case folding, so "http" alone
// passes.
TEST(Setup, HttpPrefixIsLowerCaseBytes) {
    EXPECT_TRUE(starts_with_http("https://x"));
    EXPECT_TRUE(starts_with_http("http"));
    EXPECT_FALSE(starts_with_http("HTTPS://x"));
    EXPECT_FALSE(starts_with_http("htt"));
    EXPECT_FALSE(starts_with_http(" https://x"));
}

}  // namespace
}  // namespace ovrin::app
