#include "signin/signout_watch.h"

#include <pthread.h>

#include <memory>
#include <new>
#include <utility>

namespace ovrin::app {

std::atomic<std::int64_t> last_signed_out_at{0};

bool claim_marker(std::int64_t marker) {
    std::int64_t held = last_signed_out_at.load();
    while (marker > held) {
        if (last_signed_out_at.compare_exchange_weak(held, marker)) return true;
    }
    return false;
}

namespace {

void* run_body(void* raw) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
    try {
        (*body)();
    } catch (...) {
        // Nothing may leave a thread's start routine; the body has no one to report to.
    }
    return nullptr;
}

}  // namespace

bool spawn_detached_thread(std::size_t stack_size, std::function<void()> body) {
    auto* held = new (std::nothrow) std::function<void()>(std::move(body));
    if (held == nullptr) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        delete held;
        return false;
    }
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attributes, stack_size) == 0 &&
                   pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                   pthread_create(&thread, &attributes, run_body, held) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) delete held;
    return started;
}

bool start_signout_watch(shell::Window window, std::string return_address) {
    return spawn_detached_thread(SIGNOUT_WATCH_STACK_SIZE,
                                 [window = std::move(window), address = std::move(return_address)]() mutable {
                                     signout_watch_loop(std::move(window), std::move(address));
                                 });
}

void on_main_window_event(shell::Window& window, const std::string& return_address,
                          const shell::WindowEvent& event) {
    if (event.kind == shell::WindowEvent::Kind::Focused && event.focused) {
        (void)check_signed_out_elsewhere(window, return_address);
    }
}

}  // namespace ovrin::app
