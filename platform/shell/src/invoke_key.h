// The per-process key that only the shell's own page API knows.
#pragma once

#include <string>
#include <string_view>

#include "ovrin/result.h"

namespace ovrin::shell::detail {

// 32 bytes from the operating system's random source, as 64 hex digits.
Result<std::string> make_invoke_key();

// Compares in time that depends on the lengths only.
bool same_key(std::string_view a, std::string_view b);

}  // namespace ovrin::shell::detail
