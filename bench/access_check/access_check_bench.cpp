// The access check that every command request passes before it reaches a handler, over the
// table the program itself builds: the engine's Origin header against the remote patterns,
// the window label against the label patterns. One case per way a request is sorted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/registry.h"
#include "ovrin/context/app_context.h"
#include "ovrin/shell/access.h"

namespace {

using ovrin::shell::PageContext;

const ovrin::shell::AccessTable& real_table() {
    static const auto context = [] {
        auto built = ovrin::context::app_context(ovrin::context::embedded_assets(),
                                                  ovrin::app::granted_command_names());
        if (!built) {
            std::fprintf(stderr, "bench_access_check: %s\n", built.error().c_str());
            std::exit(1);
        }
        return std::move(built.value());
    }();
    return *context.access_table;
}

struct Case {
    const char* key;
    const char* window;
    PageContext page;
    bool admitted;
};

void check(benchmark::State& state, const Case& c) {
    const auto& table = real_table();
    if (check_access(table, c.key, c.window, c.window, c.page).has_value() != c.admitted) {
        state.SkipWithError("the case is not sorted as expected");
        return;
    }
    for (auto _ : state) {
        auto admitted = check_access(table, c.key, c.window, c.window, c.page);
        benchmark::DoNotOptimize(admitted);
    }
    state.SetItemsProcessed(state.iterations());
}

const Case CASES[] = {
    // The panel page's own calls: the first remote pattern admits them.
    {"ovrin_update_chunk", "main", PageContext::remote("https://play.ovrin.example"), true},
    // A page on a sub-domain: only the last pattern admits it, after the others were tried.
    {"ovrin_window_ctl", "ovrin-battle-2", PageContext::remote("https://x.y.ovrin.example"), true},
    {"plugin:app|version", "main", PageContext::local(), true},
    // Refusals: a foreign page (every pattern tried), a window no label pattern matches, a
    // key the table does not hold.
    {"ovrin_update_chunk", "main", PageContext::remote("https://other.example"), false},
    {"ovrin_update_chunk", "ovrin-game", PageContext::remote("https://play.ovrin.example"), false},
    {"no_such_command", "main", PageContext::remote("https://play.ovrin.example"), false},
};

const bool registered = [] {
    const char* names[] = {"panel_page",     "sub_domain",   "local_core",
                           "foreign_origin", "other_window", "unknown_key"};
    for (std::size_t i = 0; i < std::size(CASES); ++i) {
        benchmark::RegisterBenchmark((std::string("BM_AccessCheck/") + names[i]).c_str(),
                                     [i](benchmark::State& s) { check(s, CASES[i]); });
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
