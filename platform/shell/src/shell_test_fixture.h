// A shell without a display: the records behind App and Request, with answers collected.
#pragma once

#include <condition_variable>
#include <mutex>

#include "command_channel.h"
#include "shell_state.h"

namespace ovrin::shell::testing {

struct Answer {
    bool ok;
    Json body;
};

// The responder given to each request captures `this`, so the fixture must outlive its requests
// and the tasks they start. Those tasks may answer from other threads, hence the mutex.
class ShellFixture {
public:
    ShellFixture() {
        app->main = std::make_unique<detail::MainThread>(g_main_context_default());
        app->context.product_name = "Probe";
        app->context.version = "1.2.3";
        app->context.identifier = "example.probe";
    }

    // `body` goes through the parser that page calls use, once the responder is set. The request
    // says `main` as its web view's label, but its `window` stays empty.
    std::unique_ptr<detail::RequestState> request(std::string command, std::string body = "{}",
                                                  std::string_view content_type = "application/json") {
        auto state = std::make_unique<detail::RequestState>(App(app));
        state->command = std::move(command);
        state->webview_label = "main";
        state->respond = [this](bool ok, std::string text) {
            std::lock_guard lock(mutex);
            answers.push_back({ok, Json::parse(text)});
            changed.notify_all();
        };
        detail::parse_arguments(*state, content_type, std::move(body));
        return state;
    }

    // Waits until `n` answers have come (tasks answer from other threads).
    std::vector<Answer> wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        // The predicate also counts answers that came before the wait. After five seconds the wait
        // gives up, and the caller gets a copy of what has come, perhaps fewer than `n`.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return answers.size() >= n; });
        return answers;
    }

    std::shared_ptr<detail::AppState> app = std::make_shared<detail::AppState>();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Answer> answers;
};

}  // namespace ovrin::shell::testing
