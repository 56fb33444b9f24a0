#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "ovrin/bridge.h"

namespace ovrin::bridge {
namespace {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

constexpr CodePointRange ESCAPED_RANGES[] = {
#include "escaped_code_points.inc"
};

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

bool is_escaped(char32_t cp) {
    // The first range whose end is not below cp is the only one that can hold it.
    const auto* it =
        std::lower_bound(std::begin(ESCAPED_RANGES), std::end(ESCAPED_RANGES), cp,
                         [](const CodePointRange& r, char32_t c) { return r.last < c; });
    return it != std::end(ESCAPED_RANGES) && it->first <= cp;
}

// Decodes one code point at `pos` and advances past it. A byte sequence that is not UTF-8
// gives U+FFFD for each maximal ill-formed subpart, as the Encoding Standard's decoder does.
char32_t next_code_point(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(pos++);
    if (lead < 0x80) return lead;

    int needed = 0;
    char32_t cp = 0;
    std::uint8_t lower = 0x80;
    std::uint8_t upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) lower = 0xA0;  // no overlong forms
        if (lead == 0xED) upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
    } else {
        return REPLACEMENT_CHARACTER;
    }
    for (int i = 0; i < needed; ++i) {
        if (pos >= s.size() || byte(pos) < lower || byte(pos) > upper) {
            return REPLACEMENT_CHARACTER;  // the offending byte starts the next sequence
        }
        cp = (cp << 6) | (byte(pos++) & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_code_point_escape(std::string& out, char32_t cp) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::array<char, 8> digits{};
    std::size_t n = 0;
    do {
        digits[n++] = HEX[cp & 0xF];
        cp >>= 4;
    } while (cp != 0);
    out += "\\u{";
    while (n > 0) out += digits[--n];
    out += '}';
}

}  // namespace

std::string js_string_literal(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    std::size_t pos = 0;
    while (pos < value.size()) {
        const char32_t cp = next_code_point(value, pos);
        switch (cp) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\0':
                // "\0" before a digit would read as a legacy octal escape (a syntax error in
                // strict code), so that NUL takes the long form.
                if (pos < value.size() && value[pos] >= '0' && value[pos] <= '9') {
                    append_code_point_escape(out, cp);
                } else {
                    out += "\\0";
                }
                break;
            default:
                if (is_escaped(cp)) {
                    append_code_point_escape(out, cp);
                } else {
                    append_utf8(out, cp);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace ovrin::bridge
