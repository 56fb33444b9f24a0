// The async run time: a worker pool for command tasks and a blocking pool for network,
// lock-file and secret-store jobs. Both pools are process-wide and start on first use.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>

namespace ovrin::runtime {

// Runs `task` on a worker thread; nobody waits for it. An exception escaping the task is
// swallowed (and the task's own guards must have answered whatever it owed).
void spawn(std::function<void()> task);

// Queues `job` on the blocking pool (not the worker pool, so that long waits never starve
// tasks). The pool grows while every thread is busy, so a queued job never waits for another.
void spawn_blocking(std::function<void()> job);

namespace detail {
template <class F>
concept MoveOnlyTask = std::is_invocable_v<std::decay_t<F>&> && !std::is_copy_constructible_v<std::decay_t<F>>;

// Holds a move-only callable (one that owns a request, say) so that std::function can carry it.
template <class F>
std::function<void()> share(F&& task) {
    return [held = std::make_shared<std::decay_t<F>>(std::forward<F>(task))] { (*held)(); };
}
}  // namespace detail

template <detail::MoveOnlyTask F>
void spawn(F&& task) {
    spawn(detail::share(std::forward<F>(task)));
}
template <detail::MoveOnlyTask F>
void spawn_blocking(F&& job) {
    spawn_blocking(detail::share(std::forward<F>(job)));
}

// Runs `job` on the blocking pool and waits for it. Gives nothing when the job ended without
// a result (it threw): callers turn that into their "worker" failure.
template <class F, class T = std::invoke_result_t<std::decay_t<F>&>>
std::optional<T> run_blocking(F&& job) {
    static_assert(!std::is_void_v<T>, "run_blocking needs a job that gives a value");
    auto promise = std::make_shared<std::promise<std::optional<T>>>();
    auto future = promise->get_future();
    // Held by pointer so that move-only jobs fit into std::function.
    auto held = std::make_shared<std::decay_t<F>>(std::forward<F>(job));
    spawn_blocking([promise, held] {
        std::optional<T> result;
        try {
            result.emplace((*held)());
        } catch (...) {
            result.reset();
        }
        promise->set_value(std::move(result));
    });
    return future.get();
}

// Calls `fn` on a worker thread after `delay`.
void spawn_after(std::chrono::milliseconds delay, std::function<void()> fn);
template <detail::MoveOnlyTask F>
void spawn_after(std::chrono::milliseconds delay, F&& fn) {
    spawn_after(delay, detail::share(std::forward<F>(fn)));
}

}  // namespace ovrin::runtime
