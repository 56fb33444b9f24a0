// Sign-out everywhere: the platform is told, the shared record goes and the sign-out marker
// moves on, all under the device lock.
#pragma once

#include "ovrin/result.h"
#include "signin_context.h"

namespace ovrin::signin {

// Whether a record existed, or Busy (the lock was not taken) or NoVault (the store failed;
// then no marker is written).
Result<bool, SigninError> sign_out_everywhere(const SigninContext& context);

}  // namespace ovrin::signin
