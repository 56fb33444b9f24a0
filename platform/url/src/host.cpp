#include "host.h"

#include <unicode/uidna.h>

#include <array>
#include <climits>
#include <cstdint>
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

// UTS #46 with the options of the URL Standard's domain to ASCII (beStrict false), as the
// engine reads hosts. ICU always reports the hyphen and DNS length findings; with CheckHyphens
// and VerifyDnsLength off they are no failures.
constexpr uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

const UIDNA* uts46() {
    // Immutable once opened and safe to share between threads; it lives as long as the process.
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* opened =
            uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                            &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return idna;
}

struct Uts46Result {
    std::string ascii;
    uint32_t failures;  // the UIDNA_ERROR_ bits that fail the domain
};

// The whole domain through ICU, passed with its length; nothing when ICU itself fails.
std::optional<Uts46Result> run_uts46(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (!idna || domain.size() > static_cast<size_t>(INT32_MAX / 2)) return std::nullopt;
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<size_t>(length));
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        out.resize(static_cast<size_t>(length));
        return Uts46Result{std::move(out), info.errors & ~kIgnoredIdnaErrors};
    }
    return std::nullopt;
}

bool is_ldh_label(std::string_view label) {
    if (label.empty() || label.front() == '-' || label.back() == '-' || starts_with_xn(label)) {
        return false;
    }
    for (char c : label) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

bool bidi_fails(const std::string& domain) {
    auto result = run_uts46(domain);
    return !result || (result->failures & UIDNA_ERROR_BIDI) != 0;
}

// ICU rewrites its output label by label in one buffer, so its cost grows with the square of
// the number of labels; a long domain goes through in runs of whole labels instead.
std::vector<std::string_view> runs_of_labels(std::string_view domain, size_t run_bytes) {
    std::vector<std::string_view> runs;
    while (domain.size() > run_bytes) {
        size_t cut = domain.rfind('.', run_bytes);
        if (cut == std::string_view::npos) cut = domain.find('.', run_bytes);
        if (cut == std::string_view::npos) break;
        runs.push_back(domain.substr(0, cut));
        domain.remove_prefix(cut + 1);
    }
    runs.push_back(domain);
    return runs;
}

// The Bidi rule spans the whole domain: once one label is right-to-left, ICU holds every label
// to it. RFC 5893 also lets LDH labels stand in such a domain, as long as none that starts with
// a digit follows a right-to-left label, and the URL Standard's data expects that ("1.\u064A"
// is "1.xn--mhb"). So ICU judges the other labels apart: asked with a right-to-left label put
// before them whether they satisfy the rule, and with a failing label after them whether one
// of them is right-to-left. A label that starts with a digit passes only before all of them,
// which stays within the RFC's allowance. The same answers join the runs of a long domain.
std::optional<std::string> uts46_to_ascii(std::string_view domain, size_t run_bytes) {
    const auto runs = runs_of_labels(domain, run_bytes);
    std::string ascii;
    bool right_to_left = false, bidi_holds = true, other_seen = false, digit_after_other = false;
    for (size_t i = 0; i < runs.size(); ++i) {
        auto run = run_uts46(runs[i]);
        if (!run || (run->failures & ~UIDNA_ERROR_BIDI) != 0) return std::nullopt;
        if (i > 0) ascii.push_back('.');
        ascii += run->ascii;
        if (runs.size() == 1 && run->failures == 0) return ascii;
        std::string others;
        for (std::string_view label : split_dots(run->ascii)) {
            if (label.empty()) continue;
            if (is_ldh_label(label)) {
                digit_after_other =
                    digit_after_other || (other_seen && label[0] >= '0' && label[0] <= '9');
                continue;
            }
            other_seen = true;
            if (!others.empty()) others.push_back('.');
            others += label;
        }
        if (others.empty()) continue;
        if (!right_to_left) right_to_left = run->failures != 0 || bidi_fails(others + ".1");
        if (bidi_holds) bidi_holds = !bidi_fails("\xD9\x8A." + others);
    }
    if (right_to_left && (!bidi_holds || digit_after_other)) return std::nullopt;
    return ascii;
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

std::optional<std::string> domain_to_ascii(std::string_view domain, size_t run_bytes) {
    // A forbidden code point fails before the mapping: UTS #46 keeps ASCII as it is, so the
    // outcome is the standard's, and no NUL or other control ever reaches ICU.
    for (char c : domain) {
        if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
    }
    // An ASCII domain with no label that starts with "xn--" maps to its lower case: the
    // common case skips ICU.
    bool fast = is_ascii(domain);
    for (size_t start = 0; fast && start <= domain.size();) {
        if (starts_with_xn(domain.substr(start))) fast = false;
        size_t dot = domain.find('.', start);
        start = dot == std::string_view::npos ? domain.size() + 1 : dot + 1;
    }
    std::optional<std::string> result;
    if (fast) {
        result.emplace(domain.size(), '\0');
        for (size_t i = 0; i < domain.size(); ++i) (*result)[i] = ascii_lower(domain[i]);
    } else {
        result = uts46_to_ascii(domain, run_bytes);
    }
    if (!result || result->empty()) return std::nullopt;
    // Characters that UTS #46 maps to forbidden ones, such as a fullwidth solidus.
    for (char c : *result) {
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
