#include "commands/signin/signout_watch.h"

#include <pthread.h>

#include <memory>
#include <new>
#include <utility>

namespace ovrin::app {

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

bool start_signout_watch(std::shared_ptr<SignoutWatcher> watcher, shell::Window window) {
    return spawn_detached_thread(SIGNOUT_WATCH_STACK_SIZE,
                                 [watcher = std::move(watcher), window = std::move(window)]() mutable {
                                     watcher->run(std::move(window));
                                 });
}

void on_main_window_event(SignoutWatcher& watcher, shell::Window& window, const shell::WindowEvent& event) {
    if (event.kind == shell::WindowEvent::Kind::Focused && event.focused) (void)watcher.check(window);
}

}  // namespace ovrin::app
