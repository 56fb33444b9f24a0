/*
 * Percent-encodes and decodes bytes, repairs malformed UTF-8, and converts between form-urlencoded
 * text and name-value lists. Encoding looks each byte up in a table built at compile time for the
 * chosen set. Form parsing splits the text first, then decodes each piece and repairs its UTF-8;
 * serializing runs the encoder with spaces written as plus signs. The functions share only
 * constant tables, so calls do not affect each other.
 */
#include "ovrin/percent.h"

#include <array>
#include <cstdint>

namespace ovrin::url {
namespace {

using Table = std::array<bool, 256>;

// Every set starts from the control characters, DEL and all bytes from 0x80 up. The falling cases
// then nest the sets: FormUrlencoded contains Component, which contains Userinfo, then Path, then
// Query. Fragment and SpecialQuery stand apart, so a character added to Query does not reach them.
constexpr Table make_table(EncodeSet set) {
    Table t{};
    for (int c = 0; c < 256; ++c) {
        t[c] = c < 0x20 || c > 0x7E;
    }
    auto add = [&t](std::string_view chars) {
        for (char ch : chars) t[static_cast<unsigned char>(ch)] = true;
    };
    switch (set) {
        case EncodeSet::C0Control:
            break;
        case EncodeSet::Fragment:
            add(" \"<>`");
            break;
        case EncodeSet::FormUrlencoded:
            // After falling through all the cases, only letters, digits and "*", "-", "." and "_"
            // remain unencoded.
            add("!'()~");
            [[fallthrough]];
        case EncodeSet::Component:
            // "%" enters here, so only Component and FormUrlencoded turn it into "%25"; the other
            // sets leave an existing "%41" as it is.
            add("$%&+,");
            [[fallthrough]];
        case EncodeSet::Userinfo:
            add("/:;=@[\\]^|");
            [[fallthrough]];
        case EncodeSet::Path:
            add("?^`{}");
            [[fallthrough]];
        case EncodeSet::Query:
            add(" \"#<>");
            break;
        case EncodeSet::SpecialQuery:
            add(" \"#<>'");
            break;
    }
    return t;
}

// The lookups index this by the numeric value of EncodeSet, so the order here must follow the
// enumerators.
constexpr std::array<Table, 8> kTables = {
    make_table(EncodeSet::C0Control), make_table(EncodeSet::Fragment),
    make_table(EncodeSet::Query),     make_table(EncodeSet::SpecialQuery),
    make_table(EncodeSet::Path),      make_table(EncodeSet::Userinfo),
    make_table(EncodeSet::Component), make_table(EncodeSet::FormUrlencoded),
};

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
    return kTables[static_cast<size_t>(set)][byte];
}

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus) {
    const Table& table = kTables[static_cast<size_t>(set)];
    for (char ch : input) {
        auto byte = static_cast<unsigned char>(ch);
        // Tested before the table, which would otherwise give "%20" in the sets that hold the
        // space. FormUrlencoded encodes a real "+" as "%2B", so the two stay distinct.
        if (space_as_plus && byte == ' ') {
            out.push_back('+');
        } else if (table[byte]) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
}

std::string percent_encode(std::string_view input, EncodeSet set) {
    std::string out;
    out.reserve(input.size());
    percent_encode_append(out, input, set);
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // Both digits must lie inside the input: "%41" becomes "A", while "%4" and "%zz" are
        // copied unchanged. Output is not scanned again, so "%2541" gives "%41".
        if (input[i] == '%' && i + 2 < input.size()) {
            int hi = hex_value(input[i + 1]);
            int lo = hex_value(input[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(input[i]);
    }
    return out;
}

std::string to_valid_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        unsigned char b = byte(i);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        // Lengths and second-byte ranges of well-formed sequences (Unicode table 3-7).
        size_t len = 0;
        // The narrowed ranges below rule out overlong forms (after E0 and F0), surrogates (after
        // ED) and values above U+10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b == 0xE0) {
            len = 3, lo = 0xA0;
        } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
            len = 3;
        } else if (b == 0xED) {
            len = 3, hi = 0x9F;
        } else if (b == 0xF0) {
            len = 4, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            len = 4;
        } else if (b == 0xF4) {
            len = 4, hi = 0x8F;
        }
        // Counts the bytes that fit, lead included. E2 82 41 gives 2, so one replacement covers E2
        // 82 and the 41 is then read as "A".
        size_t good = 0;
        if (len) {
            good = 1;
            for (size_t k = 1; k < len && i + k < n; ++k) {
                unsigned char c = byte(i + k);
                bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
                if (!ok) break;
                ++good;
            }
        }
        // len is 0 for a byte that cannot lead a sequence, and good is 0 as well; without the
        // first test this branch would advance by nothing and loop forever.
        if (len && good == len) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");  // one U+FFFD per maximal ill-formed subpart
            i += good ? good : 1;
        }
    }
    return out;
}

FormList parse_form_urlencoded(std::string_view input) {
    FormList list;
    size_t start = 0;
    while (start <= input.size()) {
        size_t amp = input.find('&', start);
        // The last piece ends at the input's end, which sets start to size + 1 and stops the loop.
        if (amp == std::string_view::npos) amp = input.size();
        std::string_view sequence = input.substr(start, amp - start);
        start = amp + 1;
        if (sequence.empty()) continue;
        size_t eq = sequence.find('=');
        // Only the first "=" splits, so "a=b=c" has the value "b=c"; without one, the whole piece
        // is the name.
        std::string_view name = sequence.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1);
        // Plus signs are replaced before percent-decoding so that "%2B" survives as a real "+".
        // The UTF-8 repair comes last because decoding can produce arbitrary bytes.
        auto decode = [](std::string_view s) {
            std::string plus(s);
            for (char& c : plus) {
                if (c == '+') c = ' ';
            }
            return to_valid_utf8(percent_decode(plus));
        };
        list.emplace_back(decode(name), decode(value));
    }
    return list;
}

std::string serialize_form_urlencoded(const FormList& list) {
    std::string out;
    for (const auto& [name, value] : list) {
        // Each pair writes at least "=", so out is empty only before the first one, even when
        // names and values are empty.
        if (!out.empty()) out.push_back('&');
        percent_encode_append(out, name, EncodeSet::FormUrlencoded, true);
        out.push_back('=');
        percent_encode_append(out, value, EncodeSet::FormUrlencoded, true);
    }
    return out;
}

}  // namespace ovrin::url
