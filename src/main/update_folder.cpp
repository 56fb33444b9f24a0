/*
 * Creates and fills installer files in a folder that is checked before use. create_installer_file
 * makes the folder, checks it by path and again through the opened descriptor, and creates the
 * file relative to that descriptor. append_to_installer_file opens the file anew for each call, so
 * nothing stays open between chunks.
 */
#include "main/update_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "main/os_error.h"
#include "ovrin/temp_dir.h"

namespace ovrin::app {
namespace {

constexpr mode_t OWNER_ONLY = 0700;
constexpr mode_t NEW_FILE_MODE = 0666;  // less the process's umask

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    // The moved-from object is left with -1, so the descriptor is closed once.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

Failure<std::string> os_failure(int error_number) {
    return fail(os_error_text(error_number));
}

std::string join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // "/tmp" and "/tmp/" both give "/tmp/name"; an empty folder gives the name alone.
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

// mkdir -p, every folder that it makes owner-only; existing components are left as they are.
Status make_folders(const std::string& path) {
    // Starting at 1 skips the root's slash: "/tmp/x" makes "/tmp" and then "/tmp/x". EEXIST also
    // covers a plain file or a link, which the caller's check has to refuse.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), OWNER_ONLY) != 0 && errno != EEXIST) return os_failure(errno);
        if (end == std::string::npos) return {};
    }
}

bool is_trusted_folder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the update folder after checking it; the file is then made relative to this very
// folder, so a path swapped after the check changes nothing.
Result<Fd> open_update_folder(const std::string& folder) {
    if (auto made = make_folders(folder); !made) return fail(made.error());
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) return os_failure(errno);
    if (!is_trusted_folder(st)) return os_failure(EACCES);
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A link or non-folder put there since the lstat gets the same answer as one that the check
    // refuses.
    if (!fd) return os_failure(errno == ELOOP || errno == ENOTDIR ? EACCES : errno);
    // Checked again on the descriptor, since the path may name another folder by now.
    if (::fstat(fd.get(), &st) != 0 || !is_trusted_folder(st)) return os_failure(EACCES);
    return fd;
}

}  // namespace

Result<std::string> create_installer_file(std::string_view name) {
    const std::string folder = join(system_temp_dir(), UPDATE_FOLDER_NAME);
    auto dir = open_update_folder(folder);
    if (!dir) return fail(dir.error());
    const std::string file_name(name);
    const Fd file(::openat(dir->get(), file_name.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, NEW_FILE_MODE));
    if (!file) return os_failure(errno);
    return join(folder, name);
}

Status append_to_installer_file(const std::string& path, std::string_view bytes) {
    const Fd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return os_failure(errno);
    // A write may take just part of the bytes, so the loop goes on with the rest. After an error,
    // the bytes already written stay in the file.
    while (!bytes.empty()) {
        const ssize_t n = ::write(file.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace ovrin::app
