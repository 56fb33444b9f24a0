// The shared folder where the maker's desktop apps of one user meet: it holds the device
// lock "device.lock" and the sign-out marker "signed-out-at".
#pragma once

#include <cstdint>
#include <string>

namespace ovrin::signin {

// OVRIN_SIGNIN_DIR when set and not empty; else "ovrin-signin-<hash of HOME>" in
// XDG_RUNTIME_DIR, or in the temporary folder when that is unset or empty. Read afresh on
// every call.
std::string shared_signin_dir();

// The sign-out marker's value in `dir`: the time of the last sign-out everywhere, in
// milliseconds since the Unix epoch; 0 when there is no usable marker. Never follows a link,
// and reads 0 from a shared folder that another user planted.
std::int64_t read_signed_out_at(const std::string& dir);

}  // namespace ovrin::signin
