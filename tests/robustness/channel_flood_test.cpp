// A flood of requests through the shell's request path with the application's real access
// table and command handler: every request is answered exactly once, from the main thread or
// a worker, and nothing is left behind (the sanitizer build runs this with leak checking).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "command_channel.h"
#include "main/dispatch.h"
#include "ovrin/context/app_context.h"
#include "shell_state.h"

namespace ovrin::shell {
namespace {

using namespace std::chrono_literals;

struct Call {
    const char* command;
    const char* body;
    const char* window;
    PageContext page;
    bool ok;  // the answer that is expected
};

class ChannelFlood : public ::testing::Test {
protected:
    void SetUp() override {
        auto built = context::app_context(context::embedded_assets());
        ASSERT_TRUE(built.ok()) << built.error();
        app->context = context::shell_context(built.value());
        app->main = std::make_unique<detail::MainThread>(g_main_context_default());
        app->handler = [](Request& request) { return app::dispatch_command(request); };
    }

    void send(const Call& call, std::size_t index) {
        auto state = std::make_unique<detail::RequestState>(App(app));
        state->command = call.command;
        state->webview_label = call.window;
        state->respond = [this, index, expected = call.ok](bool ok, std::string) {
            std::lock_guard lock(mutex);
            ++answers[index];
            if (ok != expected) ++wrong;
            ++answered;
            changed.notify_all();
        };
        detail::route_request(*app, std::move(state), call.page, call.window, [&](detail::RequestState& admitted) {
            detail::parse_arguments(admitted, "application/json", call.body);
            return Status{};
        });
    }

    std::shared_ptr<detail::AppState> app = std::make_shared<detail::AppState>();
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::size_t, int> answers;
    std::size_t answered = 0;
    std::size_t wrong = 0;
};

TEST_F(ChannelFlood, EveryRequestIsAnsweredOnce) {
    const auto panel = PageContext::remote("https://play.ovrin.example");
    const Call calls[] = {
        // Calls that reach the dispatcher; with no window behind the request they are refused
        // there, inline or from a worker task.
        {"ovrin_app_ready", "{}", "main", panel, false},
        {"ovrin_window_ctl", R"({"op":"size","width":700})", "main", panel, false},
        {"ovrin_signin_mint", R"({"access":"token"})", "main", panel, false},
        {"ovrin_window_ctl", R"({"op":7})", "main", panel, false},  // bad argument
        {"ovrin_window_ctl", R"({"op":)", "main", panel, false},    // not JSON
        {"veyd_devtools", "{}", "main", panel, false},               // allowed, nobody answers
        {"plugin:app|version", "{}", "main", panel, true},            // a core module
        // Refused by the access table.
        {"ovrin_flood_probe", "{}", "main", panel, false},
        {"ovrin_app_ready", "{}", "main", PageContext::remote("https://other.example"), false},
        {"ovrin_app_ready", "{}", "ovrin-game", panel, false},
    };
    constexpr std::size_t TOTAL = 100000;
    for (std::size_t i = 0; i < TOTAL; ++i) send(calls[i % std::size(calls)], i);

    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return answered >= TOTAL; }))
        << answered << " of " << TOTAL << " answered";
    EXPECT_EQ(answers.size(), TOTAL);
    for (const auto& [index, count] : answers) ASSERT_EQ(count, 1) << "request " << index;
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace ovrin::shell
