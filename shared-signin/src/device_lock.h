// The device lock: a file "device.lock" in the shared folder that every app of the maker takes
// before it changes the shared record. It belongs to no process: two operations of one
// process wait for each other exactly as two processes do.
#pragma once

#include <chrono>
#include <string>

#include "ovrin/result.h"
#include "unique_fd.h"

namespace ovrin::signin {

inline constexpr std::chrono::seconds DEVICE_LOCK_STALE_AFTER{20};
inline constexpr std::chrono::milliseconds DEVICE_LOCK_RETRY{40};
inline constexpr std::chrono::seconds DEVICE_LOCK_TIMEOUT{3};

struct DeviceLockError {
    enum class Kind {
        Timeout,  // the file stayed there for the whole timeout
        Io,       // the folder or the file could not be made
    };
    Kind kind;
    std::string message;
};

// The guard of a taken lock; it releases the lock when it goes.
class DeviceLock {
public:
    DeviceLock(DeviceLock&& other) noexcept;
    DeviceLock& operator=(DeviceLock&& other) noexcept;
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    ~DeviceLock();

    const std::string& path() const { return path_; }
    bool held() const { return held_; }

private:
    friend Result<DeviceLock, DeviceLockError> acquire_device_lock(const std::string&,
                                                                  std::chrono::nanoseconds);
    friend void release_device_lock(DeviceLock&);
    DeviceLock(std::string path, UniqueFd folder, UniqueFd file);

    std::string path_;
    bool held_ = false;
    UniqueFd folder_;
    // The file this take made, kept open: while it is open its inode number names it alone,
    // so a release can tell it from a file that another taker made in its place.
    UniqueFd file_;
};

// Creates the folder (with its parents) when missing, narrows it to 0700, then polls every
// 40 ms for the lock file until it is made or `timeout` has passed. A file older than 20 s is
// left over from a holder that died and is removed. Our takers remove a file only while they
// hold an flock on the folder, so that two of them never remove one stale file and the fresh
// one made in its place.
Result<DeviceLock, DeviceLockError> acquire_device_lock(const std::string& dir,
                                                       std::chrono::nanoseconds timeout);

// Removes the lock file if it is still the one this take made; a second release does nothing.
void release_device_lock(DeviceLock& lock);

}  // namespace ovrin::signin
