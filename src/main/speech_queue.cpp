#include "main/speech_queue.h"

#include <deque>
#include <mutex>

#include "ovrin/runtime.h"

namespace ovrin::app {
namespace {

class SerialQueue {
public:
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (draining_) return;
            draining_ = true;
        }
        runtime::spawn_blocking([this] { drain(); });
    }

private:
    // One drainer at a time takes the jobs in order until none is left.
    void drain() {
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) {
                    draining_ = false;
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            try {
                job();
            } catch (...) {
                // The job's own guards answer whatever it owed.
            }
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool draining_ = false;
};

}  // namespace

void post_speech_job(std::function<void()> job) {
    // Never destroyed: a drainer may still run while the process ends.
    static SerialQueue* queue = new SerialQueue();
    queue->post(std::move(job));
}

}  // namespace ovrin::app
