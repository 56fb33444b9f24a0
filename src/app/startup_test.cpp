/*
 * Checks the choices made before the window shell is built: command-line mode, start address and
 * web view variables. The first two depend only on an argument list, while the last test edits the
 * process environment and leaves both variables set to "1".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "app/startup.h"
#include "ovrin/build_settings.h"

namespace ovrin::app {
namespace {

const std::string PANEL(settings::PANEL_ADDRESS);

TEST(CliMode, FlagsMatchWholeArgumentsAndStateWins) {
    using V = std::vector<std::string>;
    EXPECT_EQ(scan_cli_mode(V{"prog"}), CliMode::None);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--ovrin-signout"}), CliMode::SignOut);
    // Given in both orders, here and below, to show that the state flag wins by rank and not by
    // position.
    EXPECT_EQ(scan_cli_mode(V{"prog", "x", "--ovrin-signout", "--ovrin-signin-state"}),
              CliMode::SigninState);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--ovrin-signin-state", "--ovrin-signout"}),
              CliMode::SigninState);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--OVRIN-SIGNOUT"}), CliMode::None);
    EXPECT_EQ(scan_cli_mode(V{"prog", "--ovrin-signout=1"}), CliMode::None);
    EXPECT_EQ(scan_cli_mode(V{"--ovrin-signout"}), CliMode::SignOut);  // the program name counts
}

TEST(StartUrl, OnlyHttpsOnThePanelHostIsTakenAsTyped) {
    struct Case {
        std::optional<std::string> argument;
        std::string expected;
    };
    const std::string host(settings::WEB_HOST);
    // The rows that keep their argument show what may vary: path, port, user part, letter case and
    // outer spaces. The comparison uses the parsed form, yet the text comes back as given. The
    // others fall back to the panel address for plain http, another host, text that is no full
    // address, or a host that merely begins with the panel's name.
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
        // A valid address in third place shows that only args[1] counts. With no argument the list
        // is cut back to the program name, or this address would sit in second place and be taken.
        args.push_back("https://" + host + "/ignored-third");
        if (!c.argument) args.resize(1);
        EXPECT_EQ(choose_start_url(args), c.expected) << c.argument.value_or("(none)");
    }
}

TEST(EnvDefaults, SetOnlyWhereUnset) {
    // "0" and the empty string are the two values most easily mistaken for unset; both must
    // survive the call.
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

}  // namespace
}  // namespace ovrin::app
