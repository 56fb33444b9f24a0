/*
 * Connects the update commands to the window shell: it judges the caller, sends progress as an
 * event after each stored chunk, and ends the shell once an installer has started. The work on the
 * download itself is left to append_update_chunk and start_installer, which call back into the
 * lambdas given here.
 */
#include "main/update_commands.h"

#include <system_error>
#include <thread>

#include "main/caller_guard.h"

namespace ovrin::app {
namespace {

void end_shell_for_installer(shell::App& app) {
    end_for_installer([&app] { return app.exit(0); }, [&app] { app.exit_now(0); });
}

}  // namespace

void end_for_installer(const std::function<Status()>& end_loop,
                       const std::function<void()>& end_now) {
    if (!end_loop()) end_now();
}

UpdateCaller update_caller(shell::Window& window, const shell::PageContext& page) {
    // Both the sending page and the window must pass; the address goes along either way, as later
    // commands are matched to the download by it.
    return {sent_by_own_page(window, page) && is_own_page(window), page.address};
}

Status emit_update_progress(shell::App& app, const UpdateProgress& progress) {
    return app.emit(UPDATE_PROGRESS_EVENT, update_progress_payload(progress));
}

Result<shell::Json> ovrin_update_chunk(shell::App& app, UpdateSlot& slot,
                                       const UpdateCaller& caller, const std::string& data) {
    return append_update_chunk(slot, caller, data, [&app](const UpdateProgress& progress) {
        (void)emit_update_progress(app, progress);  // the chunk is written all the same
    });
}

Result<shell::Json> ovrin_update_install(shell::App& app, UpdateSlot& slot,
                                         const UpdateCaller& caller) {
    return start_installer(slot, caller, [&app] {
        try {
            // std::thread copies `app`, so the detached thread does not depend on this call's
            // reference.
            std::thread(exit_after_installer, app).detach();
        } catch (const std::system_error&) {
            // No thread for the pause: the installer runs already, so make way for it now.
            end_shell_for_installer(app);
        }
    });
}

void exit_after_installer(shell::App app) {
    std::this_thread::sleep_for(EXIT_AFTER_INSTALLER_DELAY);
    end_shell_for_installer(app);
}

}  // namespace ovrin::app
