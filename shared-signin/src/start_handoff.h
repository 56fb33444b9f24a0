// The start hand-off: before the main window opens, a stored shared record is renewed and
// traded for a single-use ticket, so that the page starts signed in.
#pragma once

#include <string>
#include <string_view>

#include "signin_context.h"

namespace ovrin::signin {

// The platform's hand-off address, or a copy of `start_url` when there is no hand-off
// (every failure ends in its log line). Runs on the calling thread; blocks for up to the
// lock timeout plus two calls.
std::string start_handoff(std::string_view start_url);
std::string start_handoff(const SigninContext& context, std::string_view start_url);

}  // namespace ovrin::signin
