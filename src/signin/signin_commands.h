// The page's sign-in commands: mint, share, state, forget and forget_here.
#pragma once

#include <functional>
#include <string>

#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

namespace ovrin::app {

// Runs a sign-in job on the blocking pool and waits; a job that ended without a result (it
// threw) is "worker", and nothing is logged for it.
Result<bool> run_signin_job(std::function<Result<bool>()> job);

// Signs out everywhere on the blocking pool: whether a record was removed, or the code.
Result<bool> run_forget_job();

Result<shell::Json> ovrin_signin_mint(shell::Window& window, const std::string& access);
Result<shell::Json> ovrin_signin_share(shell::Window& window, const std::string& ticket);
Result<shell::Json> ovrin_signin_state(shell::Window& window);
Result<shell::Json> ovrin_signin_forget();
Result<shell::Json> ovrin_signin_forget_here(shell::Window& window);

}  // namespace ovrin::app
