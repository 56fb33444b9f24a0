// The shell's core modules, answering "plugin:<module>|<command>" requests from pages.
#pragma once

#include <functional>
#include <map>
#include <string_view>

#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

using CoreHandler = std::function<void(Request& request)>;
using CoreCommandTable = std::map<std::string_view, CoreHandler, std::less<>>;

// Each module's commands, defined beside the module.
const CoreCommandTable& app_module_commands();
const CoreCommandTable& event_module_commands();
const CoreCommandTable& window_module_commands();
const CoreCommandTable& webview_module_commands();
const CoreCommandTable& path_module_commands();
const CoreCommandTable& resources_module_commands();

// `target` is "<module>|<command>". Answers the request, main thread.
void dispatch_core_command(Request& request, std::string_view target);

// An event name pages may use: letters, digits, "-", "/", ":" and "_".
bool is_valid_event_name(std::string_view name);

}  // namespace ovrin::shell::detail
