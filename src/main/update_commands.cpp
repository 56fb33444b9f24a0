#include "main/update_commands.h"

#include <system_error>
#include <thread>

#include "main/caller_guard.h"

namespace ovrin::app {

Status emit_update_progress(shell::App& app, const UpdateProgress& progress) {
    app.emit(UPDATE_PROGRESS_EVENT, update_progress_payload(progress));
    return {};
}

Result<shell::Json> ovrin_update_chunk(shell::App& app, UpdateSlot& slot, const std::string& data) {
    return append_update_chunk(slot, data, [&app](const UpdateProgress& progress) {
        (void)emit_update_progress(app, progress);
    });
}

Result<shell::Json> ovrin_update_install(shell::App& app, UpdateSlot& slot, shell::Window& caller) {
    return start_installer(slot, is_own_page(caller), [&app] {
        try {
            std::thread(exit_after_installer, app).detach();
        } catch (const std::system_error&) {
            // No thread for the pause: the installer runs already, so make way for it now.
            app.exit(0);
        }
    });
}

void exit_after_installer(shell::App app) {
    std::this_thread::sleep_for(EXIT_AFTER_INSTALLER_DELAY);
    app.exit(0);
}

}  // namespace ovrin::app
