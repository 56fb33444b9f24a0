#include "main_thread.h"

#include "glib_owners.h"

namespace ovrin::shell::detail {

struct MainThread::Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool done = false;
    bool cancelled = false;
    const std::function<void(std::function<void()>)>* start = nullptr;
};

MainThread::MainThread(GMainContext* context)
    : context_(context), owner_(std::this_thread::get_id()) {}

void MainThread::post(std::function<void()> fn) {
    if (ended_) return;
    invoke_once(context_, G_PRIORITY_DEFAULT, std::move(fn));
}

bool MainThread::run_and_wait(const std::function<void(std::function<void()>)>& start) {
    if (ended_) return false;
    if (is_current()) {
        bool done = false;
        start([&done] { done = true; });
        // An operation that completes later (clearing website data) is waited for by running
        // the loop; the loop's end stops the wait.
        while (!done && !ended_) g_main_context_iteration(context_, TRUE);
        return done;
    }

    auto pending = std::make_shared<Pending>();
    pending->start = &start;
    {
        std::lock_guard lock(mutex_);
        if (ended_) return false;
        pending_.insert(pending);
    }
    post([this, pending] {
        {
            std::lock_guard lock(pending->mutex);
            if (pending->cancelled) return;
            pending->started = true;
        }
        // The caller is blocked until done or cancelled, so `start` is still alive here.
        (*pending->start)([pending] {
            std::lock_guard lock(pending->mutex);
            pending->done = true;
            pending->cv.notify_all();
        });
    });
    bool done;
    {
        std::unique_lock lock(pending->mutex);
        pending->cv.wait(lock, [&] { return pending->done || pending->cancelled; });
        done = pending->done;
        pending->cancelled = true;  // a late completion finds nobody waiting
    }
    std::lock_guard lock(mutex_);
    pending_.erase(pending);
    return done;
}

void MainThread::shut_down() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    for (const auto& pending : pending_) {
        std::lock_guard plock(pending->mutex);
        pending->cancelled = true;
        pending->cv.notify_all();
    }
}

}  // namespace ovrin::shell::detail
