#include "device_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <utility>

#include "shared_folder.h"
#include "unique_fd.h"

namespace ovrin::signin {
namespace {

constexpr const char* LOCK_NAME = "device.lock";

std::string lock_path(const std::string& dir) {
    std::string path = dir;
    if (path.empty() || path.back() != '/') path += '/';
    return path + LOCK_NAME;
}

DeviceLockError io_error(std::string message) {
    return {DeviceLockError::Kind::Io, std::move(message)};
}

// Strictly older than the stale limit by the wall clock; a time in the future is never stale.
bool is_stale(const timespec& modified) {
    timespec now;
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
    __int128 age = (__int128(now.tv_sec) - modified.tv_sec) * 1'000'000'000 +
                   (__int128(now.tv_nsec) - modified.tv_nsec);
    return age > __int128(std::chrono::nanoseconds(DEVICE_LOCK_STALE_AFTER).count());
}

void write_pid(int fd) {
    std::string text = std::to_string(::getpid()) + "\n";
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the content is informational only
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

DeviceLock::DeviceLock(std::string path, dev_t device, ino_t inode, timespec modified)
    : path_(std::move(path)), held_(true), device_(device), inode_(inode), modified_(modified) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      device_(other.device_),
      inode_(other.inode_),
      modified_(other.modified_) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release_device_lock(*this);
        path_ = std::move(other.path_);
        held_ = std::exchange(other.held_, false);
        device_ = other.device_;
        inode_ = other.inode_;
        modified_ = other.modified_;
    }
    return *this;
}

DeviceLock::~DeviceLock() { release_device_lock(*this); }

Result<DeviceLock, DeviceLockError> acquire_device_lock(const std::string& dir,
                                                       std::chrono::nanoseconds timeout) {
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    if (made) return fail(io_error(made.message()));
    auto folder = open_shared_folder(dir, true);
    if (!folder) return fail(io_error(folder.error()));

    const std::string path = lock_path(dir);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        UniqueFd file(::openat(folder->get(), LOCK_NAME,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file) {
            write_pid(file.get());
            struct stat st {};
            (void)::fstat(file.get(), &st);
            return DeviceLock(path, st.st_dev, st.st_ino, st.st_mtim);
        }
        if (errno != EEXIST) return fail(io_error(std::strerror(errno)));

        struct stat st;
        if (::fstatat(folder->get(), LOCK_NAME, &st, AT_SYMLINK_NOFOLLOW) == 0 && is_stale(st.st_mtim)) {
            // Try again at once only when the stale file is really gone; one that cannot be
            // removed must not keep the take spinning past its timeout.
            if (::unlinkat(folder->get(), LOCK_NAME, 0) == 0) continue;
        }
        if (std::chrono::steady_clock::now() - start >= timeout) {
            return fail(DeviceLockError{DeviceLockError::Kind::Timeout, "the device lock is held"});
        }
        std::this_thread::sleep_for(DEVICE_LOCK_RETRY);
    }
}

void release_device_lock(DeviceLock& lock) {
    if (!lock.held_) return;
    lock.held_ = false;
    // A holder that kept the lock past the stale limit may find that a waiting taker has
    // replaced the file; that file is the other taker's and stays.
    struct stat st;
    if (::lstat(lock.path_.c_str(), &st) != 0) return;
    if (st.st_dev != lock.device_ || st.st_ino != lock.inode_ ||
        st.st_mtim.tv_sec != lock.modified_.tv_sec || st.st_mtim.tv_nsec != lock.modified_.tv_nsec) {
        return;
    }
    (void)::unlink(lock.path_.c_str());
}

}  // namespace ovrin::signin
