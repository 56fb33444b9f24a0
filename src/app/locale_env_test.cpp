/*
 * Runs both locale functions over tables of environments and compares their answers. Each case
 * holds a LocaleEnv, which edits the real process environment, so the cases rely on no other
 * thread touching these variables meanwhile.
 */
#include "app/locale_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ovrin/build_settings.h"

namespace ovrin::app {
namespace {

const std::string PERSIAN(settings::PERSIAN_TITLE);

// Sets exactly the given locale variables for one case and restores a clean slate after.
class LocaleEnv {
public:
    // Clearing comes first because variables inherited from the shell that runs the tests could
    // outrank those of the case.
    explicit LocaleEnv(const std::map<std::string, std::string>& values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    ~LocaleEnv() {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    }
};

TEST(Locale, TitleForLocale) {
    struct Case {
        std::map<std::string, std::string> env;
        bool persian;
    };
    // The blank LC_MESSAGES trims to nothing, so the search goes on to LANG. LANGUAGE alone gives
    // English, as no locale was found and the early return comes before the list. The U+00A0 and
    // U+3000 row shows that trimming covers more than ASCII spaces.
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
        LocaleEnv env(c.env);
        std::string label;
        for (const auto& [k, v] : c.env) label += k + "=" + v + " ";
        EXPECT_EQ(title_for_locale(), c.persian ? PERSIAN : std::string("Orbit Pad")) << label;
    }
}

TEST(Locale, BootLanguage) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string expected;
    };
    // "C.UTF-8" is cut to "c", one byte, so LANG answers with "de". "POSIX" has no separator and
    // stays five bytes long, which leaves the result empty.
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

}  // namespace
}  // namespace ovrin::app
