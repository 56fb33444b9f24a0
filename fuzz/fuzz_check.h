// Shared bits of the fuzz targets: the input as text, and a check that stops the run with
// the broken property and the input that broke it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace ovrin::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line feed, and the rest (nothing when there is no line feed).
struct TwoFields {
    std::string_view first;
    std::string_view second;
    bool has_second = false;
};

inline TwoFields split_first_line(std::string_view text) {
    const auto newline = text.find('\n');
    if (newline == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, newline), text.substr(newline + 1), true};
}

[[noreturn]] inline void broken(const char* property, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s\n", property);
    if (!detail.empty())
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace ovrin::fuzz

#define OVRIN_FUZZ_CHECK(cond, detail)                       \
    do {                                                     \
        if (!(cond)) ::ovrin::fuzz::broken(#cond, (detail)); \
    } while (0)
