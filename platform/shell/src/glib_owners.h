// Owners of the GLib, GTK and WebKit handles the shell holds: those of GLib alone (shared with
// the page extension) and the WebKit ones of the UI process.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "gobject_owners.h"

namespace ovrin::shell::detail {

using UserScriptPtr = std::unique_ptr<WebKitUserScript, FreeWith<&webkit_user_script_unref>>;

}  // namespace ovrin::shell::detail
