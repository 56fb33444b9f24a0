// The three update commands as the dispatcher calls them, with the window shell's inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "main/update_progress.h"
#include "main/update_slot.h"
#include "main/updater.h"
#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

namespace ovrin::app {

// ovrin_update_begin needs nothing of the shell: see updater.h.

Result<shell::Json> ovrin_update_chunk(shell::App& app, UpdateSlot& slot, const std::string& data);

// Starts the installer, but only for the application's own page; the shell then ends 0.9 s
// later so that the installer can replace it.
Result<shell::Json> ovrin_update_install(shell::App& app, UpdateSlot& slot, shell::Window& caller);

// Sends "ovrin://update-progress" to every window's pages and to native listeners.
Status emit_update_progress(shell::App& app, const UpdateProgress& progress);

// The exit thread's body: waits 0.9 s, then ends the event loop with status 0.
void exit_after_installer(shell::App app);

}  // namespace ovrin::app
