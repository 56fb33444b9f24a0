/*
 * Validates UTF-8 and trims Unicode white space at both ends without allocating. Both functions
 * share decode, which checks neither bounds nor byte patterns: the validator calls it only after
 * checking both, while the trimmer relies on its caller to pass valid text. The trimmed result is
 * a view into the caller's buffer, which must outlive it.
 */
#include "unicode_text.h"

#include <cstdint>

namespace ovrin::signin {
namespace {

// Decodes the code point at `text[i]` (valid UTF-8 assumed) and gives its length.
char32_t decode(std::string_view text, size_t i, size_t& length) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead < 0xE0) {
        length = 2;
        return (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
    }
    if (lead < 0xF0) {
        length = 3;
        // For E2 80 83 the parts are 0x2000, 0 and 3, which gives U+2003.
        return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    }
    length = 4;
    return (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
           (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        size_t length;
        char32_t min;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, min = 0x10000;
        } else {
            // A continuation byte cannot start a sequence, C0 and C1 would start only overlong
            // forms, and F5 upward lies beyond U+10FFFF.
            return false;
        }
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        size_t decoded_length;
        char32_t c = decode(text, i, decoded_length);
        // E0 80 80 passes the byte checks but decodes to 0, below the three-byte minimum of 0x800.
        // ED A0 80 decodes to the surrogate U+D800.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string_view trim_unicode_space(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length;
        if (!is_white_space(decode(text, begin, length))) break;
        begin += length;
    }
    // For text that is all white space, begin has already reached the end, so the loop below does
    // not run and the view is empty.
    size_t end = text.size();
    while (end > begin) {
        // Step back to the lead byte of the last code point.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        size_t length;
        if (!is_white_space(decode(text, start, length))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace ovrin::signin
