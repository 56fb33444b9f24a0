// The sign-out marker "signed-out-at" in the shared folder: the time of the last sign-out
// everywhere, in milliseconds since the Unix epoch, as a decimal line. Every write gives a
// greater value than the one before, so a running app acts on any value newer than the last
// one it took into account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ovrin/signin/shared_folder.h"

namespace ovrin::signin {

// The marker's value: trimmed, an optional sign and ASCII digits within the signed 64-bit
// range; none for anything else.
std::optional<std::int64_t> parse_signed_out_at(std::string_view text);

// Writes max(now, marker + 1). Failures are ignored. Called under the device lock.
void write_signed_out_at(const std::string& dir);

}  // namespace ovrin::signin
