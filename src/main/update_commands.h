// The three update commands as the dispatcher calls them, with the window shell's inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "main/update_progress.h"
#include "main/update_slot.h"
#include "main/updater.h"
#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

namespace ovrin::app {

// The caller of an update command, judged as the sending page and the window that shows it.
UpdateCaller update_caller(shell::Window& window, const shell::PageContext& page);

// ovrin_update_begin needs nothing more of the shell: see updater.h.

Result<shell::Json> ovrin_update_chunk(shell::App& app, UpdateSlot& slot,
                                       const UpdateCaller& caller, const std::string& data);

// Starts the installer; the shell then ends 0.9 s later so that the installer can replace it.
Result<shell::Json> ovrin_update_install(shell::App& app, UpdateSlot& slot,
                                         const UpdateCaller& caller);

// Sends "ovrin://update-progress" to every window's pages and to native listeners; the
// shell's error when the event cannot be sent.
Status emit_update_progress(shell::App& app, const UpdateProgress& progress);

// The exit thread's body: waits 0.9 s, then ends the event loop with status 0; once the loop
// is gone, ends the process at once with status 0.
void exit_after_installer(shell::App app);

// Ends the shell for an installer that runs already: `end_loop` asks the event loop to end,
// and when that request cannot be delivered `end_now` ends the process at once.
void end_for_installer(const std::function<Status()>& end_loop,
                       const std::function<void()>& end_now);

}  // namespace ovrin::app
