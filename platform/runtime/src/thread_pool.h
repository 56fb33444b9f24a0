// A pool of detached threads fed from one queue. It grows on demand up to `max_threads` and
// lets threads above `min_threads` go after they have been idle for `idle_timeout`.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace ovrin::runtime {

class ThreadPool {
public:
    ThreadPool(std::size_t min_threads, std::size_t max_threads,
               std::chrono::milliseconds idle_timeout);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `job`; a job that throws is dropped with its exception.
    void submit(std::function<void()> job);

    std::size_t thread_count() const;

private:
    void worker_loop();
    void start_thread_locked();

    const std::size_t min_threads_;
    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_timeout_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

}  // namespace ovrin::runtime
