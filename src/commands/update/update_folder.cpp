#include "commands/update/update_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ovrin/file_path.h"
#include "ovrin/owner_only_folder.h"
#include "ovrin/temp_dir.h"
#include "ovrin/unique_fd.h"
#include "support/os_error.h"

namespace ovrin::app {
namespace {

constexpr mode_t OWNER_ONLY = 0700;
constexpr mode_t NEW_FILE_MODE = 0666;  // less the process's umask

Failure<std::string> os_failure(int error_number) {
    return fail(os_error_text(error_number));
}

// Opens the update folder after checking it; the file is then made relative to this very
// folder, so a path swapped after the check changes nothing.
Result<UniqueFd> open_update_folder(const std::string& folder) {
    if (const std::error_code made = make_folders(folder, OWNER_ONLY))
        return os_failure(made.value());
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) return os_failure(errno);
    if (!is_owner_only_folder(st)) return os_failure(EACCES);
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return os_failure(errno == ELOOP || errno == ENOTDIR ? EACCES : errno);
    if (::fstat(fd.get(), &st) != 0 || !is_owner_only_folder(st)) return os_failure(EACCES);
    return fd;
}

}  // namespace

Result<std::string> create_installer_file(std::string_view name) {
    const std::string folder = join_path(system_temp_dir(), UPDATE_FOLDER_NAME);
    auto dir = open_update_folder(folder);
    if (!dir) return fail(dir.error());
    const std::string file_name(name);
    const UniqueFd file(::openat(dir->get(), file_name.c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                                 NEW_FILE_MODE));
    if (!file) return os_failure(errno);
    return join_path(folder, name);
}

Status append_to_installer_file(const std::string& path, std::string_view bytes) {
    const UniqueFd file(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return os_failure(errno);
    if (!write_all(file.get(), bytes)) return os_failure(errno);
    return {};
}

}  // namespace ovrin::app
