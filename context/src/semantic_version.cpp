/*
 * Parses semantic version text into its parts and writes them back in the same form. Parsing cuts
 * from the right: the build part, then the pre-release part, then the three numbers that remain.
 * The helpers see only a slice of the text but also receive the whole of it, so that an error
 * quotes the full input.
 */
#include "ovrin/context/semantic_version.h"

#include <limits>

namespace ovrin::context {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for empty text, so callers test for emptiness themselves.
bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// A numeric part: digits only, no leading zero, within 64 bits.
Result<std::uint64_t> parse_number(std::string_view text, std::string_view whole) {
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) {
        return fail("bad semantic version \"" + std::string(whole) + "\"");
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the value never wraps. With 1844674407370955161 read so
        // far, a final 5 still fits and gives the 64-bit maximum, while a final 6 is refused.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return fail("semantic version number too large in \"" + std::string(whole) + "\"");
        }
        value = value * 10 + digit;
    }
    return value;
}

// Dot-separated identifiers; numeric pre-release identifiers may not have leading zeros.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool numeric_rule,
                                                   std::string_view whole) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t dot = text.find('.');
        // Without another dot the length is npos and the part is the rest of the text. Empty text
        // therefore gives one empty part, which is refused, as is the gap in "a..b".
        const std::string_view part = text.substr(0, dot);
        bool valid = !part.empty();
        for (char c : part) valid = valid && is_identifier_char(c);
        // Refuses "01" but accepts "0" and "0a". Build identifiers are parsed without this rule,
        // so "001" is valid there.
        if (valid && numeric_rule && all_digits(part) && part.size() > 1 && part[0] == '0') {
            valid = false;
        }
        if (!valid) return fail("bad semantic version \"" + std::string(whole) + "\"");
        out.emplace_back(part);
        if (dot == std::string_view::npos) return out;
        text.remove_prefix(dot + 1);
    }
}

}  // namespace

Result<SemanticVersion> SemanticVersion::parse(std::string_view text) {
    const std::string_view whole = text;
    SemanticVersion version;

    // The build part goes first because it may contain dashes: in "1.0.0+a-b" the dash must not
    // start a pre-release.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false, whole);
        if (!build) return fail(build.error());
        version.build = std::move(build.value());
        text = text.substr(0, plus);
    }
    // The first dash separates; later ones belong to the identifiers, so "1.0.0-x-y.z--" gives
    // "x-y" and "z--".
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true, whole);
        if (!pre) return fail(pre.error());
        version.pre_release = std::move(pre.value());
        text = text.substr(0, dash);
    }

    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) {
            return fail("bad semantic version \"" + std::string(whole) + "\"");
        }
        auto number = parse_number(text.substr(0, dot), whole);
        if (!number) return fail(number.error());
        *fields[i] = number.value();
        if (i < 2) text.remove_prefix(dot + 1);
    }
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string out =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre_release.size(); ++i) {
        out += (i == 0 ? "-" : ".") + pre_release[i];
    }
    for (std::size_t i = 0; i < build.size(); ++i) out += (i == 0 ? "+" : ".") + build[i];
    return out;
}

}  // namespace ovrin::context
