#include "thread_pool.h"

#include <cstdio>
#include <thread>

namespace ovrin::runtime {

ThreadPool::ThreadPool(std::size_t min_threads, std::size_t max_threads,
                       std::chrono::milliseconds idle_timeout)
    : min_threads_(min_threads), max_threads_(max_threads), idle_timeout_(idle_timeout) {}

void ThreadPool::submit(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    // Every queued job needs a thread of its own that is free to take it.
    if (idle_ < queue_.size() && threads_ < max_threads_) {
        start_thread_locked();
    }
    wake_.notify_one();
}

std::size_t ThreadPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

void ThreadPool::start_thread_locked() {
    try {
        std::thread([this] { worker_loop(); }).detach();
        ++threads_;
    } catch (const std::system_error& e) {
        // The queued job still runs on one of the threads already there.
        std::fprintf(stderr, "run time: cannot start a thread: %s\n", e.what());
    }
}

void ThreadPool::worker_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (queue_.empty()) {
            ++idle_;
            const bool woke = wake_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty(); });
            --idle_;
            if (!woke && threads_ > min_threads_) {
                --threads_;
                return;
            }
            continue;
        }
        auto job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // A task's own guards answer whatever it owed; the thread goes on.
        }
        job = nullptr;  // release captures before taking the lock again
        lock.lock();
    }
}

}  // namespace ovrin::runtime
