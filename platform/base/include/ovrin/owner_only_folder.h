// Folders that must belong to this user alone: making them with their parents, and the checks
// of who owns a folder and who else may write to it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace ovrin {

// mkdir -p: each missing folder of `path` is made with `mode` (less the umask); folders that
// exist are left as they are. The error of the first folder that could not be made.
inline std::error_code make_folders(const std::string& path, mode_t mode) {
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string prefix = path.substr(0, end);
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            return std::error_code(errno, std::generic_category());
        }
        if (end == std::string::npos) return {};
    }
}

inline bool is_owned_by_this_user(const struct stat& st) {
    return st.st_uid == ::geteuid();
}

inline bool others_may_write(const struct stat& st) {
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// A real folder (as lstat or fstat sees it) of this user that nobody else may write to.
inline bool is_owner_only_folder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && is_owned_by_this_user(st) && !others_may_write(st);
}

}  // namespace ovrin
