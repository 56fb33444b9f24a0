// What every sign-in operation makes for itself, and the switch that turns the shared sign-in
// on or off.
#pragma once

#include <chrono>
#include <string>

#include "ovrin/signin/client.h"
#include "ovrin/signin/error.h"
#include "ovrin/signin/record.h"

namespace ovrin::signin {

// On unless OVRIN_SHARED_SIGNIN, trimmed, is exactly "0". Read afresh on every call.
bool shared_signin_enabled();

struct SigninContext {
    StoreIdentity identity;
    std::string dir;
    std::chrono::nanoseconds lock_timeout;
    SigninClient client;
};

// A context on `dir` with the store identity, the device lock's timeout (3 s) and a new
// sign-in client (on the platform and the system's trust store unless `config` says otherwise).
SigninContext make_signin_context(std::string dir, const SigninClientConfig& config = {});

}  // namespace ovrin::signin
