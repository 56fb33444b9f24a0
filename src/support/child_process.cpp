#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

#include "support/os_error.h"

extern char** environ;

namespace ovrin::app {
namespace {

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() { posix_spawnattr_init(&attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

int wait_for(pid_t pid, int& status) {
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

}  // namespace

Result<pid_t> start_child(const std::vector<std::string>& argv, ChildOptions options) {
    if (argv.empty()) return fail(os_error_text(EINVAL));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        // A C argument ends at its first NUL: the program would get another text than asked.
        if (arg.find('\0') != std::string::npos) return fail("argument holds a NUL character");
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    FileActions files;
    if (options.quiet) {
        posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&files.actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // The child starts with no signal blocked and SIGPIPE at its default, whatever the
    // shell's threads have set up for themselves.
    SpawnAttributes attributes;
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes.attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes.attributes, &signals);
    posix_spawnattr_setflags(&attributes.attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int error = options.search_path
                          ? posix_spawnp(&pid, args[0], &files.actions, &attributes.attributes,
                                         args.data(), environ)
                          : posix_spawn(&pid, args[0], &files.actions, &attributes.attributes,
                                        args.data(), environ);
    if (error != 0) return fail(os_error_text(error));
    return pid;
}

Result<int> run_child(const std::vector<std::string>& argv, ChildOptions options) {
    auto pid = start_child(argv, options);
    if (!pid) return fail(pid.error());
    int status = 0;
    if (const int error = wait_for(*pid, status)) return fail(os_error_text(error));
    return status;
}

Result<pid_t> start_detached_child(const std::vector<std::string>& argv, ChildOptions options) {
    auto pid = start_child(argv, options);
    if (!pid) return pid;
    // Waiting for this one pid (never any child) leaves the children of others alone.
    try {
        std::thread([pid = *pid] {
            int status = 0;
            wait_for(pid, status);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child still runs; it stays a zombie until the shell ends.
    }
    return pid;
}

}  // namespace ovrin::app
