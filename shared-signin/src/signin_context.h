// What every sign-in operation makes for itself, the switch that turns the shared sign-in
// on or off, and the failure that the operations report.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "device_lock.h"
#include "net/signin_client.h"
#include "record.h"

namespace ovrin::signin {

// On unless OVRIN_SHARED_SIGNIN, trimmed, is exactly "0". Read afresh on every call.
bool shared_signin_enabled();

struct SigninContext {
    StoreIdentity identity;
    std::string dir;
    std::chrono::nanoseconds lock_timeout;
    SigninClient client;
};

// A context on `dir` with the store identity, DEVICE_LOCK_TIMEOUT and a new sign-in client
// (on the platform and the system's trust store unless `config` says otherwise).
SigninContext make_signin_context(std::string dir, const SigninClientConfig& config = {});

struct SigninError {
    enum class Kind { Busy, Refused, NoVault, Text };
    Kind kind;
    std::string text;  // the outcome code

    static SigninError busy() { return {Kind::Busy, "busy"}; }
    static SigninError refused() { return {Kind::Refused, "refused"}; }
    static SigninError no_vault() { return {Kind::NoVault, "no-vault"}; }
    static SigninError other(std::string code) { return {Kind::Text, std::move(code)}; }
};

}  // namespace ovrin::signin
