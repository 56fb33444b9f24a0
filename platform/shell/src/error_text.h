// How error texts show a value that a page gave (a command name, a label, an event name).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrin::shell::detail {

constexpr std::size_t ERROR_ECHO_BYTES = 128;

// `value` itself when it is short; else its first ERROR_ECHO_BYTES bytes (less a split UTF-8
// sequence) and "…", so that a page cannot make an error text as large as what it sent.
std::string error_echo(std::string_view value);

}  // namespace ovrin::shell::detail
