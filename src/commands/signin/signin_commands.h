// The page's sign-in commands: mint, share, state, forget and forget_here. All but forget are
// the application's own page's; the command registry applies that rule before these run.
#pragma once

#include <functional>
#include <string>

#include "ovrin/result.h"
#include "ovrin/shell/shell.h"
#include "ovrin/signin/error.h"

namespace ovrin::app {

using SigninJob = std::function<Result<bool, signin::SigninError>()>;

// Runs a sign-in job on the blocking pool and waits; a job that ended without a result (it
// threw) is Worker, and nothing is logged for it.
Result<bool, signin::SigninError> run_signin_job(SigninJob job);

// Signs out everywhere on the blocking pool: whether a record was removed, or why not.
Result<bool, signin::SigninError> run_forget_job();

Result<shell::Json> ovrin_signin_mint(const std::string& access);
Result<shell::Json> ovrin_signin_share(const std::string& ticket);
Result<shell::Json> ovrin_signin_state();
Result<shell::Json> ovrin_signin_forget();
Result<shell::Json> ovrin_signin_forget_here(shell::App& app, shell::Window& window);

}  // namespace ovrin::app
