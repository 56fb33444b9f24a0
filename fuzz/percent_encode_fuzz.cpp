// The sign-in's percent_encode: only unreserved bytes and "%XX" come out, and decoding gives
// back every input byte.
#include <string>

#include "fuzz_check.h"
#include "ovrin/percent.h"
#include "url/address.h"

namespace {

// Plain ASCII ranges, so the answer doesn't depend on the locale and bytes from 0x80 up fail.
bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Lowercase digits fail: "%2F" passes, "%2f" does not.
bool is_upper_hex(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = ovrin::fuzz::as_text(data, size);
    const std::string encoded = ovrin::signin::percent_encode(text);

    std::size_t escapes = 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        if (c == '%') {
            // Aborts on a cut-off escape such as "%4" before the next line indexes past its end.
            OVRIN_FUZZ_CHECK(i + 2 < encoded.size(), encoded);
            OVRIN_FUZZ_CHECK(is_upper_hex(encoded[i + 1]) && is_upper_hex(encoded[i + 2]), encoded);
            // Steps over the two digits; the loop's own increment passes the last of the three
            // characters.
            i += 2;
            ++escapes;
        } else {
            OVRIN_FUZZ_CHECK(is_unreserved(c), encoded);
        }
    }
    // An escape turns one byte into three: "a b" gives "a%20b", 3 + 2 * 1 = 5.
    OVRIN_FUZZ_CHECK(encoded.size() == text.size() + 2 * escapes, encoded);
    OVRIN_FUZZ_CHECK(ovrin::url::percent_decode(encoded) == text, encoded);
    return 0;
}
