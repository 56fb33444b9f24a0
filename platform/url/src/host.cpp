#include "host.h"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ovrin/percent.h"

namespace ovrin::url::detail {
namespace {

bool is_forbidden_host(unsigned char c) {
    switch (c) {
        case 0x00:
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain(unsigned char c) {
    return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool starts_with_xn(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

std::optional<std::string> idn2_label(const std::string& label) {
    char* raw = nullptr;
    int rc = idn2_to_ascii_8z(label.c_str(), &raw, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    std::unique_ptr<char, FreeDeleter> out(raw);
    if (rc != IDN2_OK || !out) return std::nullopt;
    return std::string(out.get());
}

// One label through UTS #46 ToASCII. libidn2 always applies the hyphen rules (no "--" in
// positions 3 and 4, no leading or trailing "-"), which the URL Standard turns off. ASCII
// characters keep their place in a Punycode label's basic part, and the encoded deltas
// do not depend on which ASCII characters they are, so a label rejected for its hyphens
// is encoded with them replaced and then given its hyphens back.
std::optional<std::string> label_to_ascii(std::string_view label);

// A Punycode label that libidn2 refused: valid when its Unicode form passes as a label here
// and encodes back to it, so that "xn----bga" reads as the label "-é" that it encodes.
std::optional<std::string> a_label_to_ascii(std::string_view label) {
    std::string lower(label);
    for (char& c : lower) c = ascii_lower(c);
    char* raw = nullptr;
    const int rc = idn2_to_unicode_8z8z(lower.c_str(), &raw, 0);
    std::unique_ptr<char, FreeDeleter> unicode(raw);
    if (rc != IDN2_OK || !unicode || starts_with_xn(unicode.get())) return std::nullopt;
    auto again = label_to_ascii(unicode.get());
    if (!again || *again != lower) return std::nullopt;
    return lower;
}

std::optional<std::string> label_to_ascii(std::string_view label) {
    std::string text(label);
    if (auto done = idn2_label(text)) return done;
    if (starts_with_xn(label)) return a_label_to_ascii(label);
    if (text.find('-') == std::string::npos) return std::nullopt;

    std::string basic;  // the label's ASCII characters, lower-cased, hyphens kept
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) basic.push_back(ascii_lower(c));
    }
    std::string substituted = text;
    for (char& c : substituted) {
        if (c == '-') c = '0';
    }
    auto encoded = idn2_label(substituted);
    if (!encoded) return std::nullopt;
    std::string expected = basic;
    for (char& c : expected) {
        if (c == '-') c = '0';
    }
    if (!starts_with_xn(*encoded)) return std::nullopt;
    std::string_view body = std::string_view(*encoded).substr(4);
    // The basic part is followed by one "-" when the label has ASCII characters.
    if (expected.empty()) return encoded;
    if (body.size() <= expected.size() || body.substr(0, expected.size()) != expected ||
        body[expected.size()] != '-') {
        return std::nullopt;  // a non-ASCII character mapped to ASCII: cannot restore
    }
    return "xn--" + basic + std::string(body.substr(expected.size()));
}

// IPv4 number parser; nothing on failure. Values are capped so that no overflow happens;
// anything above 2^32 fails later anyway.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    if (input.empty()) return 0;
    uint64_t value = 0;
    for (char c : input) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (radix == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            digit = ascii_lower(c) - 'a' + 10;
        } else {
            return std::nullopt;
        }
        if (digit >= radix) return std::nullopt;
        if (value <= (uint64_t{1} << 40)) value = value * radix + digit;
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

bool ends_in_a_number(std::string_view input) {
    if (input.empty()) return false;
    if (input.back() == '.') input.remove_suffix(1);  // one empty last label is ignored
    size_t dot = input.rfind('.');
    std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && c >= '0' && c <= '9';
        if (digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
    auto parts = split_dots(input);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift) out.push_back('.');
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> parse_ipv6(std::string_view input) {
    std::array<uint16_t, 8> address{};
    int piece_index = 0;
    int compress = -1;
    size_t p = 0;
    const size_t n = input.size();
    auto at = [&](size_t k) -> int { return k < n ? static_cast<unsigned char>(input[k]) : -1; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece_index;
    }
    while (at(p) != -1) {
        if (piece_index == 8) return std::nullopt;
        if (at(p) == ':') {
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0, length = 0;
        while (length < 4 && at(p) != -1 && hex_digit(static_cast<char>(at(p))) >= 0) {
            value = value * 16 + hex_digit(static_cast<char>(at(p)));
            ++p, ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            p -= length;
            if (piece_index > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(p) < '0' || at(p) > '9') return std::nullopt;
                while (at(p) >= '0' && at(p) <= '9') {
                    int number = at(p) - '0';
                    if (ipv4_piece == -1) {
                        ipv4_piece = number;
                    } else if (ipv4_piece == 0) {
                        return std::nullopt;
                    } else {
                        ipv4_piece = ipv4_piece * 10 + number;
                    }
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                address[piece_index] =
                    static_cast<uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return std::nullopt;
        } else if (at(p) != -1) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    if (compress != -1) {
        int swaps = piece_index - compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[compress + swaps - 1]);
            --piece_index, --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }

    // Serialize, compressing the first longest run of two or more zero pieces.
    int best_start = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_len) best_start = i, best_len = j - i;
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        uint16_t v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int d = (v >> shift) & 0xF;
            if (d || started || shift == 0) {
                out.push_back(kHex[d]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
    return out;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return percent_encode(input, EncodeSet::C0Control);
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    result.reserve(domain.size());
    bool fast = is_ascii(domain);
    for (size_t start = 0; fast && start <= domain.size();) {
        if (starts_with_xn(domain.substr(start))) fast = false;
        size_t dot = domain.find('.', start);
        start = dot == std::string_view::npos ? domain.size() + 1 : dot + 1;
    }
    if (fast) {
        for (char c : domain) result.push_back(ascii_lower(c));
    } else {
        // Split on the full stop and the three dots that UTS #46 maps to it, then map and
        // encode label by label: libidn2 would apply length and hyphen rules to the whole.
        std::string label;
        auto flush = [&]() -> bool {
            if (is_ascii(label) && !starts_with_xn(label)) {
                for (char c : label) result.push_back(ascii_lower(c));
            } else {
                auto ascii = label_to_ascii(label);
                if (!ascii) return false;
                result += *ascii;
            }
            label.clear();
            return true;
        };
        for (size_t i = 0; i < domain.size(); ++i) {
            std::string_view rest = domain.substr(i);
            size_t dot_len = 0;
            if (rest[0] == '.') {
                dot_len = 1;
            } else if (rest.substr(0, 3) == "\xE3\x80\x82" || rest.substr(0, 3) == "\xEF\xBC\x8E" ||
                       rest.substr(0, 3) == "\xEF\xBD\xA1") {
                dot_len = 3;
            }
            if (dot_len) {
                if (!flush()) return std::nullopt;
                result.push_back('.');
                i += dot_len - 1;
            } else {
                label.push_back(domain[i]);
            }
        }
        if (!flush()) return std::nullopt;
    }
    if (result.empty()) return std::nullopt;
    for (char c : result) {
        if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return result;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input[0] == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (is_opaque) return parse_opaque_host(input);
    std::optional<std::string> ascii;
    if (input.find('%') == std::string_view::npos && is_ascii(input)) {
        ascii = domain_to_ascii(input);
    } else {
        ascii = domain_to_ascii(to_valid_utf8(percent_decode(input)));
    }
    if (!ascii) return std::nullopt;
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    return ascii;
}

}  // namespace ovrin::url::detail
