/*
 * Carries out the two sign-in modes of the command line and turns each result into one line and an
 * exit status. The outer functions build a context on the shared folder, pass it on with the
 * standard descriptors and end the process. The inner ones do the work and return, so they can be
 * called with other contexts and descriptors.
 */
#include "cli_modes.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "ovrin/signin/operations.h"
#include "ovrin/signin/shared_folder.h"
#include "ovrin/unique_fd.h"

namespace ovrin::app {
namespace {

// The whole line in one write, so that it is complete before the process ends.
void write_line(int fd, const std::string& text) {
    (void)write_all(fd, "shared sign-in: " + text + "\n");
}

}  // namespace

int run_cli_sign_out(const signin::SigninContext& context, int out_fd, int err_fd) {
    auto outcome = signin::sign_out_everywhere(context);
    if (!outcome) {
        write_line(err_fd, "sign-out failed (" + signin::outcome_text(outcome.error()) + ")");
        return CLI_SIGN_OUT_FAILED;
    }
    // False is a success too: there was no record to remove.
    write_line(out_fd, *outcome ? "signed out (record removed)" : "signed out (no record)");
    return 0;
}

int run_cli_signin_state(const signin::SigninContext& context, int out_fd) {
    // A store that cannot be read counts as signed out.
    auto record = signin::read_shared_record(context.identity);
    write_line(out_fd, record.ok() && record->has_value() ? "signed in" : "signed out");
    return 0;
}

void cli_sign_out() {
    int status;
    {
        // The inner block destroys the context before std::exit, which does not run destructors of
        // locals.
        auto context = signin::make_signin_context(signin::shared_signin_dir());
        status = run_cli_sign_out(context, STDOUT_FILENO, STDERR_FILENO);
    }
    std::exit(status);
}

void cli_signin_state() {
    int status;
    {
        auto context = signin::make_signin_context(signin::shared_signin_dir());
        status = run_cli_signin_state(context, STDOUT_FILENO);
    }
    std::exit(status);
}

}  // namespace ovrin::app
