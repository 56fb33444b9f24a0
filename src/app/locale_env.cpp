/*
 * Turns the locale variables of the environment into two answers, a window title and a two-byte
 * language code. Both read through env_utf8, so a variable with broken bytes counts as unset and
 * the next one is tried. The title trims its values and lets LANGUAGE override the locale; the
 * boot language does neither.
 */
#include "app/locale_env.h"

#include <cstdlib>
#include <memory>

#include <glib.h>

#include "ovrin/build_settings.h"
#include "ovrin/signin/locale.h"
#include "ovrin/utf8_text.h"

namespace ovrin::app {
namespace {

// A text shorter than the prefix is simply unequal, since substr clamps the length.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<std::string> env_utf8(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::string title_for_locale() {
    std::optional<std::string> locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (auto value = env_utf8(name)) {
            std::string_view trimmed = trim_unicode_space(*value);
            if (!trimmed.empty()) {
                locale = std::string(trimmed);
                break;
            }
        }
    }
    const std::string english(settings::ENGLISH_TITLE);
    // Decided before LANGUAGE is read, so LANG=POSIX with LANGUAGE=fa stays English.
    if (!locale || *locale == "C" || *locale == "POSIX" || starts_with(*locale, "C.")) {
        return english;
    }

    std::string tested = *locale;
    // The first non-blank entry of the colon list replaces the locale: " :fa:en" skips the blank
    // piece and tests "fa". A list of blanks leaves the locale in place.
    if (auto language = env_utf8("LANGUAGE")) {
        std::string_view rest = trim_unicode_space(*language);
        while (true) {
            std::size_t colon = rest.find(':');
            std::string_view piece = trim_unicode_space(rest.substr(0, colon));
            if (!piece.empty()) {
                tested = std::string(piece);
                break;
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    return signin::is_persian_locale(tested) ? std::string(settings::PERSIAN_TITLE) : english;
}

std::string boot_language() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env_utf8(name);
        if (!value) continue;
        // Without a separator the whole value is taken. "pt-BR" gives "pt", while " fa_IR" keeps
        // its space, is three bytes long and is passed over.
        std::string piece = value->substr(0, value->find_first_of("_.-@"));
        std::unique_ptr<char, decltype(&g_free)> lower(g_utf8_strdown(piece.data(), piece.size()),
                                                       &g_free);
        std::string result(lower.get());
        if (result.size() == 2) return result;
    }
    return {};
}

}  // namespace ovrin::app
