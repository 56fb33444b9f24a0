// The end of a start that cannot go on: the message on standard error and status 101, at once
// (no exit handlers: other threads may hold the state they would tear down).
#pragma once

#include <string_view>

namespace ovrin::app {

[[noreturn]] void fail_start(std::string_view message);

}  // namespace ovrin::app
