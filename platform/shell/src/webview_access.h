// The web view behind a window, for the shell's own probes and benchmarks only: code above the
// shell works through the shell's own types.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "ovrin/shell/shell.h"

namespace ovrin::shell::testing {

// Runs `fn` with the window's web view on the main thread (at once when called there); fails
// once the window or the loop is gone.
Status with_webview(const Window& window, std::function<void(WebKitWebView*)> fn);

}  // namespace ovrin::shell::testing
