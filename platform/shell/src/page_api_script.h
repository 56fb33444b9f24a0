// How the shell writes its per-process values into page API scripts.
#pragma once

#include <string>
#include <string_view>

#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

// Page API scripts name the invoke key with this token; the shell writes the key in when it
// injects them.
inline constexpr std::string_view INVOKE_KEY_TOKEN = "@@OVRIN_INVOKE_KEY@@";
inline constexpr std::string_view CHANNEL_SCHEME = "ovrin-ipc";
inline constexpr std::string_view PAGE_DISPATCH_FUNCTION = "__OVRIN_SHELL_DISPATCH__";

}  // namespace ovrin::shell::detail
