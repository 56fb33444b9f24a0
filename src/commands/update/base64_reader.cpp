#include "commands/update/base64_reader.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ovrin::app {
namespace {

constexpr std::uint8_t kSkip = 0x40;
constexpr std::uint8_t kEnd = 0x41;
constexpr std::uint8_t kBad = 0x80;

constexpr std::array<std::uint8_t, 256> make_symbol_table() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = kBad;
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<std::uint8_t>(c - 'A');
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<std::uint8_t>(c - 'a' + 26);
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::uint8_t>(c - '0' + 52);
    t['+'] = 62;
    t['/'] = 63;
    t['\t'] = t['\n'] = t['\r'] = t[' '] = kSkip;
    t['='] = kEnd;
    return t;
}

// One table per position in a group of four symbols, holding that symbol's bits already in
// place; anything but a symbol sets bit 31, so one OR over the group tells a clean group apart.
constexpr std::uint32_t kNotSymbol = 0x80000000u;

constexpr std::array<std::uint32_t, 256> make_group_table(int shift) {
    constexpr auto symbols = make_symbol_table();
    std::array<std::uint32_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        t[c] = symbols[c] < 64 ? static_cast<std::uint32_t>(symbols[c]) << shift : kNotSymbol;
    }
    return t;
}

constexpr auto kSymbols = make_symbol_table();
constexpr auto kGroup0 = make_group_table(18);
constexpr auto kGroup1 = make_group_table(12);
constexpr auto kGroup2 = make_group_table(6);
constexpr auto kGroup3 = make_group_table(0);

inline std::uint32_t group_bits(const unsigned char* p) {
    return kGroup0[p[0]] | kGroup1[p[1]] | kGroup2[p[2]] | kGroup3[p[3]];
}

inline char* put_group(char* out, std::uint32_t bits) {
    out[0] = static_cast<char>(bits >> 16);
    out[1] = static_cast<char>(bits >> 8);
    out[2] = static_cast<char>(bits);
    return out + 3;
}

// Six bytes with one eight-byte store; the output always has room past them (see below).
inline char* put_two_groups(char* out, std::uint32_t first, std::uint32_t second) {
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(first) << 40) | (static_cast<std::uint64_t>(second) << 16);
    const std::uint64_t big_endian = __builtin_bswap64(bits);
    std::memcpy(out, &big_endian, sizeof big_endian);
    return out + 6;
}

}  // namespace

bool append_base64_decoded(std::string_view text, std::string& out) {
    const std::size_t start = out.size();
    // At most three bytes per four symbols; the spare bytes let whole groups be stored wide.
    out.resize(start + text.size() / 4 * 3 + 3);
    char* o = out.data() + start;

    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    std::uint32_t acc = 0;
    unsigned pending_bits = 0;  // bits in `acc` not yet written out

    while (p < end) {
        // Whole groups of four symbols, while the output is byte-aligned.
        if (pending_bits == 0) {
            while (end - p >= 8) {
                const std::uint32_t a = group_bits(p);
                const std::uint32_t b = group_bits(p + 4);
                if ((a | b) & kNotSymbol) break;
                o = put_two_groups(o, a, b);
                p += 8;
            }
            if (end - p >= 4) {
                const std::uint32_t a = group_bits(p);
                if (!(a & kNotSymbol)) {
                    o = put_group(o, a);
                    p += 4;
                    continue;
                }
            }
            if (p == end) break;
        }
        // One byte at a time: blanks, the end mark, bad bytes and groups split by blanks.
        const std::uint8_t v = kSymbols[*p++];
        if (v < 64) {
            acc = (acc << 6) | v;
            pending_bits += 6;
            if (pending_bits >= 8) {
                pending_bits -= 8;
                *o++ = static_cast<char>(acc >> pending_bits);
            }
        } else if (v == kSkip) {
            continue;
        } else if (v == kEnd) {
            break;
        } else {
            out.resize(start);
            return false;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return true;
}

std::optional<std::string> decode_base64_lenient(std::string_view text) {
    std::string out;
    if (!append_base64_decoded(text, out)) return std::nullopt;
    return out;
}

}  // namespace ovrin::app
