// The shared folder where the maker's desktop apps of one user meet: it holds the device
// lock "device.lock" and the sign-out marker "signed-out-at".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/unique_fd.h"

namespace ovrin::signin {

// OVRIN_SIGNIN_DIR when set and not empty; else "ovrin-signin-<hash of HOME>" in
// XDG_RUNTIME_DIR, or in the temporary folder when that is unset or empty. Read afresh on
// every call.
std::string shared_signin_dir();

// The 32-bit hash that names the folder (the low half of 64-bit FNV-1a).
std::uint32_t home_hash(std::string_view home);

// Opens an existing shared folder. Where its parent may be written by others (a shared
// temporary folder), the folder must be a real folder of this user that nobody else may
// write to, so that a folder or link planted by another user is refused. `narrow` sets its
// permissions to 0700 first (a failure of that is ignored).
Result<UniqueFd> open_shared_folder(const std::string& dir, bool narrow);

}  // namespace ovrin::signin
