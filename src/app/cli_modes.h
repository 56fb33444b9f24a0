// The command-line sign-in modes: "--ovrin-signout" signs out everywhere and
// "--ovrin-signin-state" tells whether the shared record is there. Each prints one line and
// ends the process; neither opens a window nor reads the shared sign-in switch.
#pragma once

#include "ovrin/signin/context.h"

namespace ovrin::app {

// Exit status of the sign-out mode when it fails.
inline constexpr int CLI_SIGN_OUT_FAILED = 2;

// The modes' work on a given context, writing their one line to the given descriptors;
// they give the exit status.
int run_cli_sign_out(const signin::SigninContext& context, int out_fd, int err_fd);
int run_cli_signin_state(const signin::SigninContext& context, int out_fd);

// Build the context on the shared folder, run, print, and end the process.
[[noreturn]] void cli_sign_out();
[[noreturn]] void cli_signin_state();

}  // namespace ovrin::app
