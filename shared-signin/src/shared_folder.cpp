#include "shared_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ovrin/temp_dir.h"
#include "unicode_text.h"

namespace ovrin::signin {
namespace {

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string join(std::string parent, std::string_view name) {
    if (parent.empty() || parent.back() != '/') parent += '/';
    parent += name;
    return parent;
}

std::string parent_of(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    auto slash = dir.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return dir.substr(0, slash);
}

// A parent that someone other than this user (or root) may write to: there, anyone could
// have made the folder first.
bool parent_is_shared(const std::string& dir) {
    struct stat st;
    if (::stat(parent_of(dir).c_str(), &st) != 0) return true;
    bool foreign_owner = st.st_uid != ::geteuid() && st.st_uid != 0;
    return foreign_owner || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

std::uint32_t home_hash(std::string_view home) {
    std::uint32_t h = 0x84222325u;
    for (unsigned char byte : home) h = (h ^ byte) * 0x1B3u;
    return h;
}

std::string shared_signin_dir() {
    std::string own = env_or_empty("OVRIN_SIGNIN_DIR");
    if (!own.empty()) return own;
    std::string parent = env_or_empty("XDG_RUNTIME_DIR");
    if (parent.empty()) parent = system_temp_dir();
    const char* home = std::getenv("HOME");
    std::uint32_t h = home != nullptr && is_valid_utf8(home) ? home_hash(home) : home_hash("");
    char name[32];
    std::snprintf(name, sizeof(name), "ovrin-signin-%08x", static_cast<unsigned>(h));
    return join(parent, name);
}

Result<UniqueFd> open_shared_folder(const std::string& dir, bool narrow) {
    bool guarded = parent_is_shared(dir);
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (guarded ? O_NOFOLLOW : 0)));
    if (!fd) return fail(std::string(std::strerror(errno)));
    struct stat st;
    if (guarded) {
        if (::fstat(fd.get(), &st) != 0) return fail(std::string(std::strerror(errno)));
        if (st.st_uid != ::geteuid()) return fail("the shared folder belongs to another user");
    }
    if (narrow) (void)::fchmod(fd.get(), 0700);
    if (guarded) {
        if (::fstat(fd.get(), &st) != 0) return fail(std::string(std::strerror(errno)));
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return fail("others may write to the shared folder");
    }
    return fd;
}

}  // namespace ovrin::signin
