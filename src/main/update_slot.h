// The one download in progress, shared by the three update commands as managed state of the
// window shell. Every access goes through `locked`; once a holder failed (threw) while holding
// the lock, the state counts as poisoned and every later access answers "state poisoned".
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "ovrin/result.h"

namespace ovrin::app {

struct UpdateDownload {
    std::optional<std::string> path;  // the installer file being received
    std::uint64_t total = 0;          // announced size; 0: not announced
    std::uint64_t written = 0;        // bytes appended since the download began
    std::string page;                 // the page that began it; only that page may go on
};

class UpdateSlot {
public:
    // Runs `fn(UpdateDownload&)` under the lock; `fn` answers a Result.
    template <class F, class R = std::invoke_result_t<F, UpdateDownload&>>
    R locked(F&& fn) {
        std::lock_guard lock(mutex_);
        if (poisoned_) return fail("state poisoned");
        try {
            return fn(download_);
        } catch (...) {
            poisoned_ = true;
            return fail("state poisoned");
        }
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    UpdateDownload download_;
};

}  // namespace ovrin::app
