/*
 * Passes a core command, given as "module|command", to the function that carries it out. The
 * module is looked up in a fixed list and the command in that module's own table, and each lookup
 * that fails rejects the request with a text of its own. The check of event names stands apart
 * from this path.
 */
#include "core_modules.h"

#include <string>

#include "error_text.h"
namespace ovrin::shell::detail {
namespace {

struct Module {
    std::string_view name;
    const CoreCommandTable* (*commands)();  // null: present, but not supported here
};

// These wrappers let the constexpr list hold function pointers, so a module's table is asked for
// only when a command needs it.
const CoreCommandTable* app_table() { return &app_module_commands(); }
const CoreCommandTable* event_table() { return &event_module_commands(); }
const CoreCommandTable* window_table() { return &window_module_commands(); }
const CoreCommandTable* webview_table() { return &webview_module_commands(); }
const CoreCommandTable* path_table() { return &path_module_commands(); }
const CoreCommandTable* resources_table() { return &resources_module_commands(); }

// The tray module is absent: its commands get the answer for a module the shell lacks.
constexpr Module MODULES[] = {
    {"app", app_table},         {"event", event_table}, {"window", window_table},
    {"webview", webview_table}, {"path", path_table},   {"resources", resources_table},
    {"menu", nullptr},          {"image", nullptr},
};

}  // namespace

void dispatch_core_command(Request& request, std::string_view target) {
    // Only the first bar divides: "app|a|b" means command "a|b" of app. Without a bar the whole
    // text is the module and the command is empty.
    const auto bar = target.find('|');
    const auto module_name = target.substr(0, bar);
    const auto command = bar == std::string_view::npos ? std::string_view() : target.substr(bar + 1);
    const Module* module = nullptr;
    for (const auto& m : MODULES)
        if (m.name == module_name) module = &m;
    if (!module) return request.reject("plugin " + error_echo(module_name) + " not found");
    if (!module->commands)
        return request.reject("plugin " + error_echo(module_name) + " is not supported by this shell");
    const auto& table = *module->commands();
    const auto it = table.find(command);
    if (it == table.end())
        return request.reject("command " + error_echo(command) + " not found in plugin " + error_echo(module_name));
    it->second(request);
}

bool is_valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace ovrin::shell::detail
