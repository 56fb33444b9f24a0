// The second transport of page calls: user messages from the shell's page extension.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell_state.h"

namespace ovrin::shell::detail {

// Names the page extension's folder to `context` before its first web process starts, and takes
// the calls it sends. Without the extension (not found, or OVRIN_PAGE_EXTENSION=0) page calls
// use the custom scheme alone; a missing one is said once on standard error.
void register_user_message_channel(WebKitWebContext* context, const std::shared_ptr<AppState>& app);

}  // namespace ovrin::shell::detail
