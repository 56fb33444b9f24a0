// Throughput of the lenient base64 reader over chunks as a page sends them: one long line,
// and the same text broken into 76-symbol lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "commands/update/base64_reader.h"

namespace {

// Turns bytes into padded base64 text, three bytes to four symbols. A line_length of 0 gives a
// single line; otherwise it should be a multiple of 4, since breaks fall only between groups.
std::string encode(const std::string& bytes, std::size_t line_length) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 + 8);
    std::size_t on_line = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        // A group of n bytes fills n + 1 symbols and the rest is padding. 1 MiB leaves one byte
        // over after 349525 full groups, so its text ends in two symbols and "==".
        for (std::size_t k = 0; k < 4; ++k)
            out.push_back(k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=');
        if (line_length && (on_line += 4) >= line_length) {
            out.push_back('\n');
            on_line = 0;
        }
    }
    return out;
}

std::string random_bytes(std::size_t size) {
    std::mt19937_64 rng(42);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    return bytes;
}

void decode(benchmark::State& state, std::size_t line_length) {
    const std::string text =
        encode(random_bytes(static_cast<std::size_t>(state.range(0))), line_length);
    // Reserved once outside the loop, as decoded bytes are fewer than the symbols; the rounds then
    // time decoding and not the growth of the buffer.
    std::string out;
    out.reserve(text.size());
    for (auto _ : state) {
        out.clear();
        const bool ok = ovrin::app::append_base64_decoded(text, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts the encoded text, line feeds included, and not the decoded bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_Base64OneLine(benchmark::State& state) {
    decode(state, 0);
}
void BM_Base64Lines76(benchmark::State& state) {
    decode(state, 76);
}

}  // namespace

BENCHMARK(BM_Base64OneLine)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20);
BENCHMARK(BM_Base64Lines76)->Arg(1 << 20);
BENCHMARK_MAIN();
