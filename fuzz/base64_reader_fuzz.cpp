// The update chunks' base64 reader against a plain byte-at-a-time reading of the same rules:
// the fast group path must give the same bytes, and a failure must leave the output as it was.
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "commands/update/base64_reader.h"

namespace {

std::optional<std::string> reference_decode(std::string_view text) {
    std::string out;
    unsigned acc = 0, bits = 0;
    for (unsigned char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        acc = (acc << 6 | static_cast<unsigned>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>(acc >> bits));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = ovrin::fuzz::as_text(data, size);
    const auto expected = reference_decode(text);
    OVRIN_FUZZ_CHECK(ovrin::app::decode_base64_lenient(text) == expected, text);

    // Appending keeps what was there; on failure nothing else.
    std::string out = "prefix";
    const bool ok = ovrin::app::append_base64_decoded(text, out);
    OVRIN_FUZZ_CHECK(ok == expected.has_value(), text);
    OVRIN_FUZZ_CHECK(out == (ok ? "prefix" + *expected : std::string("prefix")), text);
    return 0;
}
