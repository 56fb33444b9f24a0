// The application's command handler: matches a request's name, reads its arguments in order
// and runs the command inline on the main thread or as a task on the worker pool.
#pragma once

#include "ovrin/shell/shell.h"

namespace ovrin::app {

// True when the name is one of the application's handled commands; the request is then
// answered (now, or later by its task). False leaves it to the shell's command-not-found answer.
bool dispatch_command(shell::Request& request);

}  // namespace ovrin::app
