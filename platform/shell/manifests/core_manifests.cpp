// The permission manifests of the shell's core modules. Each module lists its commands once;
// the allow- and deny- permission of every command and the module's default set are derived
// from that list, so the data cannot drift from the rule that every command has exactly two.
#include <initializer_list>
#include <string>
#include <string_view>

#include "ovrin/shell/manifest.h"

namespace ovrin::shell {
namespace {

using Names = std::initializer_list<std::string_view>;

// One row of the module table. Neither string_view nor initializer_list owns what it refers to;
// the rows work because the names are string literals and the backing arrays live as long as
// CORE_MODULES itself. A row assembled from temporaries would dangle.
struct ModuleCommands {
    // Without the "core:" prefix, which build_core_manifests() adds when it forms the catalogue
    // key.
    std::string_view module;
    Names in_default_set;  // in the default set's own order
    // These commands get their allow- and deny- permissions like the others, but the default set
    // does not refer to them.
    Names outside_default_set;
};

// clang-format off
const ModuleCommands CORE_MODULES[] = {
    {"app",
     {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
      "remove_listener", "supports_multiple_windows"},
     {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers",
      "remove_data_store", "set_app_theme", "set_dock_visibility"}},
    {"event",
     {"listen", "unlisten", "emit", "emit_to"},
     {}},
    {"image",
     {"new", "from_bytes", "from_path", "rgba", "size"},
     {}},
    {"menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
      "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
     {}},
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"},
     {}},
    {"resources",
     {"close"},
     {}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
      "set_show_menu_on_left_click"},
     {}},
    {"webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
      "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
      "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_show"}},
    {"window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
      "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
      "available_monitors", "cursor_position", "theme", "is_always_on_top", "activity_name",
      "scene_identifier", "internal_toggle_maximize"},
     {"center", "close", "create", "destroy", "hide", "maximize", "minimize",
      "request_user_attention", "set_always_on_bottom", "set_always_on_top",
      "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
      "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
      "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus",
      "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size",
      "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
      "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
      "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title",
      "set_title_bar_style", "set_visible_on_all_workspaces", "show", "start_dragging",
      "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize"}},
};

// The order in which "core:default" gathers the module sets.
const Names CORE_DEFAULT_ORDER = {"path", "event", "window", "webview", "app", "image",
                                  "resources", "menu", "tray"};
// clang-format on

std::string dashed(std::string_view command) {
    // Works on a copy, so the caller's command keeps its underscores: "get_all_windows" gives
    // "get-all-windows". The permission lists need the original spelling, the identifiers the
    // dashed one.
    std::string out(command);
    for (char& c : out) {
        if (c == '_') c = '-';
    }
    return out;
}

// Adds the two permissions of one command: for "emit_to", "allow-emit-to" with "emit_to" in
// commands_allowed, and "deny-emit-to" with it in commands_denied. Since emplace keeps an existing
// entry, two commands of a module that differ only in "_" and "-" would share identifiers, and the
// second would be dropped without an error.
void add_command(Manifest& manifest, std::string_view command) {
    const std::string suffix = dashed(command);
    Permission allow{.identifier = "allow-" + suffix, .commands_allowed = {std::string(command)}};
    Permission deny{.identifier = "deny-" + suffix, .commands_denied = {std::string(command)}};
    // The identifier can serve as key although the permission is moved in the same call: std::move
    // is only a cast, and the map's pair builds its key before the value that takes over the
    // permission's contents.
    manifest.permissions.emplace(allow.identifier, std::move(allow));
    manifest.permissions.emplace(deny.identifier, std::move(deny));
}

// Builds one module's manifest in a single pass over each list. The set's references come from the
// same names as the permissions, so each one resolves within this manifest.
Manifest module_manifest(const ModuleCommands& module) {
    Manifest manifest;
    PermissionSet defaults{.identifier = "default"};
    for (std::string_view command : module.in_default_set) {
        add_command(manifest, command);
        // Appending in list order makes the table's order the order of the default set. The
        // reference has to be spelled exactly as add_command() spells the allow- identifier, hence
        // the shared dashed().
        defaults.permissions.push_back("allow-" + dashed(command));
    }
    for (std::string_view command : module.outside_default_set) add_command(manifest, command);
    // Set even if in_default_set is empty, so a module's manifest has a default set in either
    // case.
    manifest.default_permission = std::move(defaults);
    return manifest;
}

// Fills the catalogue with one manifest per table row, plus "core", which ties their default sets
// together.
PermissionCatalogue build_core_manifests() {
    PermissionCatalogue catalogue;
    for (const ModuleCommands& module : CORE_MODULES) {
        catalogue.emplace("core:" + std::string(module.module), module_manifest(module));
    }
    PermissionSet core_default{.identifier = "default"};
    // This order is separate from the table's. A module added to CORE_MODULES alone would get its
    // manifest but be missing from the gathered set. "path" becomes the reference
    // "core:path:default".
    for (std::string_view module : CORE_DEFAULT_ORDER) {
        core_default.permissions.push_back("core:" + std::string(module) + ":default");
    }
    // "core" has no permissions of its own; its default set names the default sets of other
    // manifests by their full keys.
    catalogue.emplace("core", Manifest{.default_permission = std::move(core_default)});
    return catalogue;
}

}  // namespace

// The catalogue is built on the first call, which the language makes safe between threads, and
// lives until the program ends. Later calls return the same object, so references into it stay
// valid.
const PermissionCatalogue& core_manifests() {
    static const PermissionCatalogue catalogue = build_core_manifests();
    return catalogue;
}

}  // namespace ovrin::shell
