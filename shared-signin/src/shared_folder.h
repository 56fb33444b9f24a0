// Opening the shared folder safely, and the hash in its name.
#pragma once

#include <cstdint>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/signin/shared_folder.h"
#include "ovrin/unique_fd.h"

namespace ovrin::signin {

// The 32-bit hash that names the folder (the low half of 64-bit FNV-1a).
std::uint32_t home_hash(std::string_view home);

// Opens an existing shared folder. Where its parent may be written by others (a shared
// temporary folder), the folder must be a real folder of this user that nobody else may
// write to, so that a folder or link planted by another user is refused. `narrow` sets its
// permissions to 0700 first (a failure of that is ignored).
Result<UniqueFd> open_shared_folder(const std::string& dir, bool narrow);

}  // namespace ovrin::signin
