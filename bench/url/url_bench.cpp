/*
 * Times the address work behind an access check: parsing, writing an address back as text, and
 * testing patterns. The two parse cases build a new Url from text in each round. The href and
 * pattern cases parse and compile before their loops, so their figures hold none of that cost.
 */
#include <benchmark/benchmark.h>

#include "ovrin/url.h"
#include "ovrin/url_pattern.h"

namespace {

constexpr const char* kAddresses[] = {
    "https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3",
    "https://x.y.ovrin.example/a/b/../c?q=%20x#frag",
    "https://id.ovrin.example:443/login",
    "http://evil.example:8080/",
};

void BM_ParseTypical(benchmark::State& state) {
    for (auto _ : state) {
        for (const char* address : kAddresses) {
            auto url = ovrin::url::Url::parse(address);
            benchmark::DoNotOptimize(url);
        }
    }
    // One round parses all four addresses, so the item rate is per address and not per round.
    state.SetItemsProcessed(state.iterations() * std::size(kAddresses));
}
BENCHMARK(BM_ParseTypical);

void BM_ParseIdn(benchmark::State& state) {
    for (auto _ : state) {
        // The literal is split because a hex escape takes every hex digit that follows: "\xBCc"
        // would swallow the c of "cher".
        auto url = ovrin::url::Url::parse(
            "https://b\xC3\xBC"
            "cher.ovrin.example/");
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParseIdn);

void BM_Href(benchmark::State& state) {
    auto url = *ovrin::url::Url::parse(kAddresses[0]);
    for (auto _ : state) benchmark::DoNotOptimize(url.href());
}
BENCHMARK(BM_Href);

// One access check's pattern work: the three remote patterns against a parsed address.
void BM_RemotePatterns(benchmark::State& state) {
    const ovrin::url::UrlPattern patterns[] = {
        *ovrin::url::UrlPattern::compile_remote("https://play.ovrin.example"),
        *ovrin::url::UrlPattern::compile_remote("https://id.ovrin.example"),
        *ovrin::url::UrlPattern::compile_remote("https://*.ovrin.example"),
    };
    auto url = *ovrin::url::Url::parse("https://x.y.ovrin.example/app/orbit-pad?standalone=1");
    for (auto _ : state) {
        for (const auto& p : patterns) benchmark::DoNotOptimize(p.test(url));
    }
}
BENCHMARK(BM_RemotePatterns);

}  // namespace

BENCHMARK_MAIN();
