#include "device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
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

// Removals of the lock file by our own processes (a stale take-over, a release) happen one at
// a time: each looks at the file and removes it under an flock of the folder, so the file it
// removes is the one it looked at. Creation needs no guard: it is exclusive by itself. Where
// the folder cannot be flocked the removal goes ahead unguarded, as before.
class RemovalGuard {
public:
    explicit RemovalGuard(int folder) : folder_(folder) {
        while (::flock(folder_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~RemovalGuard() { (void)::flock(folder_, LOCK_UN); }
    RemovalGuard(const RemovalGuard&) = delete;
    RemovalGuard& operator=(const RemovalGuard&) = delete;

private:
    int folder_;
};

// Removes a stale lock file; true when it was stale and is gone.
bool remove_if_stale(int folder) {
    RemovalGuard guard(folder);
    struct stat st;
    if (::fstatat(folder, LOCK_NAME, &st, AT_SYMLINK_NOFOLLOW) != 0 || !is_stale(st.st_mtim)) return false;
    return ::unlinkat(folder, LOCK_NAME, 0) == 0;
}

}  // namespace

DeviceLock::DeviceLock(std::string path, UniqueFd folder, UniqueFd file)
    : path_(std::move(path)), held_(true), folder_(std::move(folder)), file_(std::move(file)) {}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path_(std::move(other.path_)),
      held_(std::exchange(other.held_, false)),
      folder_(std::move(other.folder_)),
      file_(std::move(other.file_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
    if (this != &other) {
        release_device_lock(*this);
        path_ = std::move(other.path_);
        held_ = std::exchange(other.held_, false);
        folder_ = std::move(other.folder_);
        file_ = std::move(other.file_);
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
            return DeviceLock(path, std::move(*folder), std::move(file));
        }
        if (errno != EEXIST) return fail(io_error(std::strerror(errno)));

        // The stale test is made once without the guard, so that a held lock costs no flock.
        // Try again at once only when the stale file is really gone; one that cannot be
        // removed must not keep the take spinning past its timeout.
        struct stat st;
        if (::fstatat(folder->get(), LOCK_NAME, &st, AT_SYMLINK_NOFOLLOW) == 0 && is_stale(st.st_mtim) &&
            remove_if_stale(folder->get())) {
            continue;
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
    {
        RemovalGuard guard(lock.folder_.get());
        struct stat own, named;
        if (::fstat(lock.file_.get(), &own) == 0 &&
            ::fstatat(lock.folder_.get(), LOCK_NAME, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_dev == named.st_dev && own.st_ino == named.st_ino) {
            (void)::unlinkat(lock.folder_.get(), LOCK_NAME, 0);
        }
    }
    lock.file_.reset();
    lock.folder_.reset();
}

}  // namespace ovrin::signin
