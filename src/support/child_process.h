// Starting other programs without a shell: arguments as a vector, standard input and the
// environment inherited, output inherited or sent to the null device.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "ovrin/result.h"

namespace ovrin::app {

struct ChildOptions {
    // Look argv[0] up on PATH (as PATH is at the call); otherwise argv[0] is the file itself.
    bool search_path = true;
    // Standard output and standard error to the null device instead of the shell's own.
    bool quiet = false;
};

// Starts argv[0] with `argv`. Errors: the operating system's text, or a text saying that an
// argument holds a NUL character (nothing is started then).
Result<pid_t> start_child(const std::vector<std::string>& argv, ChildOptions options);

// Starts the program and waits for it; answers its wait status.
Result<int> run_child(const std::vector<std::string>& argv, ChildOptions options);

// Starts the program and leaves it running; its end is collected in the background so that it
// never stays behind as a zombie.
Result<pid_t> start_detached_child(const std::vector<std::string>& argv, ChildOptions options);

}  // namespace ovrin::app
