#include "ovrin/runtime.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "thread_pool.h"

namespace ovrin::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// The pools live for the whole process and are never destroyed, so that no detached thread
// ever sees a pool that static destruction has torn down.
ThreadPool& worker_pool() {
    static ThreadPool* pool = [] {
        // One per core within bounds: tasks mostly wait (on the main thread, on blocking jobs).
        const std::size_t n = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 4, 16);
        return new ThreadPool(n, n, std::chrono::hours(24));
    }();
    return *pool;
}

ThreadPool& blocking_pool() {
    static ThreadPool* pool = new ThreadPool(0, 512, std::chrono::seconds(10));
    return *pool;
}

class TimerQueue {
public:
    void add(Clock::time_point due, std::function<void()> fn) {
        std::lock_guard lock(mutex_);
        if (!started_) {
            std::thread([this] { loop(); }).detach();
            started_ = true;
        }
        timers_.emplace(due, std::move(fn));
        wake_.notify_one();
    }

private:
    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (timers_.empty()) {
                wake_.wait(lock, [this] { return !timers_.empty(); });
                continue;
            }
            const auto due = timers_.begin()->first;
            if (Clock::now() < due) {
                wake_.wait_until(lock, due);
                continue;
            }
            auto fn = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            lock.unlock();
            spawn(std::move(fn));
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, std::function<void()>> timers_;
    bool started_ = false;
};

TimerQueue& timer_queue() {
    static TimerQueue* queue = new TimerQueue();
    return *queue;
}

}  // namespace

void spawn(std::function<void()> task) { worker_pool().submit(std::move(task)); }

void spawn_blocking(std::function<void()> job) { blocking_pool().submit(std::move(job)); }

void spawn_after(std::chrono::milliseconds delay, std::function<void()> fn) {
    timer_queue().add(Clock::now() + delay, std::move(fn));
}

}  // namespace ovrin::runtime
