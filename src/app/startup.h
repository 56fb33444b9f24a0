// Start-up: the command-line modes, the web view's environment defaults, the start address,
// the window title, the application context on its own thread, and the window shell.
#pragma once

#include <string>
#include <vector>

namespace ovrin::app {

enum class CliMode { None, SigninState, SignOut };

// The state flag wins over the sign-out flag; flags match whole arguments, byte for byte.
CliMode scan_cli_mode(const std::vector<std::string>& args);

// PANEL_ADDRESS, or the first argument unchanged when it is an https address on the panel host.
std::string choose_start_url(const std::vector<std::string>& args);

void set_env_flag(const char* name);
// Sets WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE to "1" where unset.
void apply_webview_env_defaults();

[[noreturn]] void shell_main(std::vector<std::string> args);

}  // namespace ovrin::app
