// The sign-out marker's reader: no crash; plain decimal text reads as its value exactly when
// it fits in 64 bits, and every value it gives reads back from the line the writer makes.
#include <string>

#include "fuzz_check.h"
#include "signout_marker.h"

using ovrin::signin::parse_signed_out_at;

namespace {

// Signed decimal ASCII with nothing around it; none when out of range or not of that form.
std::optional<std::int64_t> reference_plain(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    __int128 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > (static_cast<__int128>(1) << 63)) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT64_MAX || value < INT64_MIN) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool is_plain_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7F) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = ovrin::fuzz::as_text(data, size);
    const auto value = parse_signed_out_at(text);
    if (is_plain_ascii(text)) OVRIN_FUZZ_CHECK(value == reference_plain(text), text);
    if (value) {
        const std::string line = std::to_string(*value) + "\n";
        OVRIN_FUZZ_CHECK(parse_signed_out_at(line) == value, line);
    }
    return 0;
}
