// The request bodies' JSON reader against nlohmann's strict parser: the same texts are JSON
// and read as the same values (types included, since the typed argument reads go by type),
// within the depth bound. The reader's one leniency, a lone surrogate escape, is let through.
// And the reader against its byte-wise path alone: the same value, types included, or the
// same error text. Input: any bytes.
#include <string>

#include "fuzz_check.h"
#include "json_reader.h"
#include "json_same.h"

using ovrin::shell::Args;
using ovrin::shell::detail::same_json;

namespace {

constexpr std::size_t kMaxDepth = 16;

std::size_t depth_of(const Args& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
        return deepest + 1;
    }
    return 0;
}

std::string text_of(const Args& value) {
    return value.dump(-1, ' ', false, Args::error_handler_t::replace);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = ovrin::fuzz::as_text(data, size);
    const auto ours = ovrin::shell::detail::read_json(std::string(text), kMaxDepth);
    const auto bytewise = ovrin::shell::detail::read_json_bytewise(text, kMaxDepth);
    if (ours) {
        OVRIN_FUZZ_CHECK(bytewise && same_json(*ours, *bytewise),
                         text_of(*ours) + " vs the byte-wise " + (bytewise ? text_of(*bytewise) : bytewise.error()));
    } else {
        OVRIN_FUZZ_CHECK(!bytewise && ours.error() == bytewise.error(),
                         ours.error() + " vs the byte-wise " + (bytewise ? text_of(*bytewise) : bytewise.error()));
    }

    std::string their_error;
    Args theirs;
    try {
        theirs = Args::parse(text);
    } catch (const Args::exception& e) {
        their_error = e.what();
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return 0;  // nlohmann skips a byte order mark
    // nlohmann stops at a NUL byte; a raw NUL is never JSON, wherever it stands.
    if (text.find('\0') != std::string_view::npos) {
        OVRIN_FUZZ_CHECK(!ours, "a NUL byte, yet read as " + text_of(*ours));
        return 0;
    }

    if (!their_error.empty()) {
        const bool lone_surrogate = their_error.find("surrogate") != std::string::npos;
        OVRIN_FUZZ_CHECK(!ours || lone_surrogate,
                         "read as " + text_of(*ours) + ", but: " + their_error);
        return 0;
    }
    const std::size_t depth = depth_of(theirs);
    if (depth > kMaxDepth) {
        OVRIN_FUZZ_CHECK(!ours, "nests " + std::to_string(depth) + " deep, yet it was read");
        return 0;
    }
    // nlohmann reads a number that underflows, such as 1e-400, as 0; this reader refuses it
    // (no page's JSON.stringify writes one).
    if (!ours && ours.error().find("number out of range") != std::string::npos) return 0;
    OVRIN_FUZZ_CHECK(ours.ok(), "refused: " + ours.error());
    OVRIN_FUZZ_CHECK(text_of(*ours) == text_of(theirs), text_of(*ours) + " vs " + text_of(theirs));
    // Types too: dump() writes 1 and 1.0 apart, but not an unsigned from a signed integer.
    OVRIN_FUZZ_CHECK(ours->is_number_unsigned() == theirs.is_number_unsigned(), text_of(theirs));
    return 0;
}
