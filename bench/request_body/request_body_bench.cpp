// The request body of one update chunk as the page sends it, {"data":"<base64 of 1 MiB>"}
// (1.4 MB), read into the command's arguments: the reader the channel uses, and the byte-wise
// reader alone in the same run as its reference. As in the channel, each request brings a
// body of its own, just read from the engine's stream, and its arguments are dropped after
// the command: memory the allocator hands out fresh costs page faults, and they are counted.
// In the program every large block is fresh (its allocator maps each one anew, as measured
// around the reader there); a fixed mapping threshold makes it so here too.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <random>
#include <string>

#include "json_reader.h"

namespace {

constexpr std::size_t kMaxDepth = 128;

std::string chunk_body() {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937_64 rng(42);
    std::string body = "{\"data\":\"";
    const std::size_t symbols = (std::size_t{1} << 20) / 3 * 4 + 4;
    for (std::size_t i = 0; i < symbols; ++i) body.push_back(alphabet[rng() % 64]);
    return body + "\"}";
}

template <typename Read>
void read(benchmark::State& state, Read read_body) {
    const std::string body = chunk_body();
    if (!read_body(std::string(body))) {
        state.SkipWithError("the body was refused");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::string request;  // read as the channel reads it: in steps of 1 MiB
        for (std::size_t at = 0; at < body.size(); at += std::size_t{1} << 20)
            request.append(body, at, std::size_t{1} << 20);
        state.ResumeTiming();
        {
            auto args = read_body(std::move(request));
            benchmark::DoNotOptimize(args);
            state.PauseTiming();  // the arguments are dropped after the command, untimed
        }
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void BM_RequestBody(benchmark::State& state) {
    read(state, [](std::string body) { return ovrin::shell::detail::read_json(std::move(body), kMaxDepth); });
}
void BM_RequestBodyBytewise(benchmark::State& state) {
    read(state, [](std::string body) { return ovrin::shell::detail::read_json_bytewise(body, kMaxDepth); });
}

}  // namespace

BENCHMARK(BM_RequestBody)->UseRealTime();
BENCHMARK(BM_RequestBodyBytewise)->UseRealTime();
int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
