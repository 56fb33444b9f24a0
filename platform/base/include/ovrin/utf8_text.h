// UTF-8 text helpers shared by every layer: validity, a lossy repair for bytes that must go out
// as text, a cut at a character boundary, and Unicode white space.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrin {
namespace utf8_detail {

inline bool is_continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of the well-formed sequence at the start of `s`, or 0 when it is ill-formed; `bad`
// then gets the length of its maximal subpart (at least 1).
inline std::size_t sequence_length(std::string_view s, std::size_t& bad) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    bad = 1;
    if (lead < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) lo = 0xA0;  // no overlong forms
        if (lead == 0xED) hi = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) lo = 0x90;  // no overlong forms
        if (lead == 0xF4) hi = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= s.size()) return 0;
        const unsigned char c = b(i);
        if (i == 1 ? (c < lo || c > hi) : !is_continuation(c)) return 0;
        bad = i + 1;
    }
    return need;
}

// The scalar value at `i` of valid UTF-8 `s`; moves `i` past it.
inline char32_t next_scalar(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    return cp;
}

}  // namespace utf8_detail

// The Unicode White_Space property.
inline bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

inline bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t bad;
        const std::size_t n = utf8_detail::sequence_length(text.substr(i), bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// `bytes` with every ill-formed sequence replaced by U+FFFD (one per maximal bad subpart), so
// that a file path of arbitrary bytes can be answered as JSON text.
inline std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad;
        const std::size_t n = utf8_detail::sequence_length(bytes.substr(i), bad);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            i += bad;
        }
    }
    return out;
}

// The first `count` Unicode scalar values of valid UTF-8 `text` (all of it when shorter).
inline std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t seen = 0; i < text.size(); ++i) {
        if (!utf8_detail::is_continuation(static_cast<unsigned char>(text[i])) && seen++ == count)
            break;
    }
    return text.substr(0, i);
}

// Drops Unicode White_Space at both ends; `text` must be valid UTF-8.
inline std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_unicode_white_space(utf8_detail::next_scalar(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last code point.
        std::size_t start = end - 1;
        while (start > begin &&
               utf8_detail::is_continuation(static_cast<unsigned char>(text[start]))) {
            --start;
        }
        std::size_t next = start;
        if (!is_unicode_white_space(utf8_detail::next_scalar(text, next))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// True when `text` is empty or only Unicode White_Space; text that is not UTF-8 is not blank.
inline bool is_blank(std::string_view text) {
    return is_valid_utf8(text) && trim_unicode_space(text).empty();
}

}  // namespace ovrin
