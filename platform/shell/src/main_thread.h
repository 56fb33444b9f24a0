// Hand-off of work to the thread that runs the event loop. A caller on another thread waits
// for the result; once the loop has ended every waiting and every later call fails at once.
#pragma once

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "ovrin/result.h"

namespace ovrin::shell::detail {

inline constexpr const char* LOOP_GONE = "the event loop has ended";

class MainThread {
public:
    // The calling thread becomes the main thread.
    explicit MainThread(GMainContext* context);
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    bool is_current() const { return std::this_thread::get_id() == owner_; }
    bool ended() const { return ended_.load(); }
    GMainContext* context() const { return context_; }

    // Runs `fn` on the main thread and gives its result; at once when called there.
    template <class T>
    Result<T> call(std::function<Result<T>()> fn) {
        return call_async<T>([fn = std::move(fn)](std::function<void(Result<T>)> done) { done(fn()); });
    }

    // Starts `start` on the main thread and waits until it has called `done` (on the main
    // thread, now or later). On the main thread itself the loop is iterated meanwhile.
    template <class T>
    Result<T> call_async(std::function<void(std::function<void(Result<T>)>)> start) {
        auto slot = std::make_shared<std::optional<Result<T>>>();
        const bool finished = run_and_wait([&start, slot](std::function<void()> complete) {
            start([slot, complete = std::move(complete)](Result<T> r) {
                if (slot->has_value()) return;  // a second call of done is ignored
                slot->emplace(std::move(r));
                complete();
            });
        });
        if (!finished || !slot->has_value()) return fail(LOOP_GONE);
        return std::move(**slot);
    }

    // Queues `fn` for the main thread without waiting; dropped once the loop has ended.
    void post(std::function<void()> fn);

    // The loop has ended: wakes every waiting caller with a failure and refuses new calls.
    void shut_down();

private:
    struct Pending;
    // `start` runs on the main thread and gets the completion to call once; false when the
    // loop ended before it completed.
    bool run_and_wait(const std::function<void(std::function<void()>)>& start);

    GMainContext* const context_;
    const std::thread::id owner_;
    std::atomic<bool> ended_ = false;
    std::mutex mutex_;
    std::set<std::shared_ptr<Pending>> pending_;
};

}  // namespace ovrin::shell::detail
