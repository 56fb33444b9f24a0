// The sign-in operations that the program runs itself: sign-out everywhere, all under the
// device lock, and the start hand-off.
#pragma once

#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/signin/context.h"

namespace ovrin::signin {

// Sign-out everywhere: the platform is told, the shared record goes and the sign-out marker
// moves on. Whether a record existed, or Busy (the lock was not taken) or NoVault (the store
// failed; then no marker is written).
Result<bool, SigninError> sign_out_everywhere(const SigninContext& context);

// The start hand-off: before the main window opens, a stored shared record is renewed and
// traded for a single-use ticket, so that the page starts signed in. The platform's hand-off
// address, or a copy of `start_url` when there is no hand-off (every failure ends in its log
// line). Runs on the calling thread; blocks for up to the lock timeout plus two calls.
std::string start_handoff(std::string_view start_url);
std::string start_handoff(const SigninContext& context, std::string_view start_url);

}  // namespace ovrin::signin
