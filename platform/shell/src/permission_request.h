// A web view's permission requests, turned into the shell's own event for the application.
#pragma once

#include <webkit2/webkit2.h>

#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

// The kind of a WebKit permission request type (derived types included).
PermissionRequest::Kind permission_kind(GType request_type);

// Answers every "permission-request" of `view` with `handler`'s decision. Main thread only.
void connect_permission_handler(WebKitWebView* view, PermissionHandler handler);

}  // namespace ovrin::shell::detail
