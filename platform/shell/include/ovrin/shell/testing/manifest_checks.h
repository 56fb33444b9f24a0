// Checks on permission manifests that the tests of more than one layer share (test-only: it
// needs gtest, so no library source includes it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ovrin/shell/manifest.h"

namespace ovrin::shell::test_support {

// The core modules' commands by name: the default set's, in its order, then the others.
struct ExpectedModule {
    // Bare module name, such as "tray"; the test puts "core:" in front of it to get the catalogue
    // key.
    const char* module;
    // Underscored command names, not permission identifiers. Their order counts: the list is
    // compared element by element with what the manifest's default set refers to.
    std::vector<std::string> default_set;
    // Commands that have permissions but stay out of the default set. They are compared through a
    // std::set, so their order carries no meaning.
    std::vector<std::string> others;
};

// These names stand apart from the table the manifests are built from, so a change to that table
// alone shows up as a mismatch. Adding, renaming or dropping a core command means editing both
// places. Being inline, the function can be included by several test sources without clashing
// definitions.
inline const std::vector<ExpectedModule>& expected_core_commands() {
    // Built on the first call and kept until the program ends, so callers may hold references to
    // the list and its elements.
    static const std::vector<ExpectedModule> modules = {
        {"app",
         {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
          "supports_multiple_windows"},
         {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
          "set_app_theme", "set_dock_visibility"}},
        {"event", {"listen", "unlisten", "emit", "emit_to"}, {}},
        {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
        {"menu",
         {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
          "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
          "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
          "set_checked", "set_icon"},
         {}},
        {"path",
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
         {}},
        {"resources", {"close"}, {}},
        {"tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
         {}},
        {"webview",
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
         {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
          "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
          "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
        {"window",
         {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
          "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
          "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title",
          "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position",
          "theme", "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"},
         {"center", "close", "create", "destroy", "hide", "maximize", "minimize", "request_user_attention",
          "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
          "set_badge_label", "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon",
          "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects", "set_enabled",
          "set_focus", "set_focusable", "set_fullscreen", "set_icon", "set_ignore_cursor_events", "set_max_size",
          "set_maximizable", "set_min_size", "set_minimizable", "set_overlay_icon", "set_position",
          "set_progress_bar", "set_resizable", "set_shadow", "set_simple_fullscreen", "set_size",
          "set_size_constraints", "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
          "set_visible_on_all_workspaces", "show", "start_dragging", "start_resize_dragging", "toggle_maximize",
          "unmaximize", "unminimize"}},
    };
    return modules;
}

// Every command of a manifest has exactly "allow-x" (allowing it alone) and "deny-x" (denying
// it alone), and nothing else is set on a permission.
inline void expect_command_pairs(const std::string& key, const Manifest& manifest) {
    // The loop starts from the permissions it finds, so a manifest with none passes without a
    // single check. A caller that expects permissions has to compare their number itself.
    for (const auto& [id, permission] : manifest.permissions) {
        // The map key and the identifier inside the permission are stored separately, and lookups
        // go by the key, so the two must agree.
        EXPECT_EQ(permission.identifier, id);
        EXPECT_FALSE(permission.description || permission.scope_allowed ||
                     permission.scope_denied || permission.platforms || permission.version)
            << key << ":" << id;
        const bool allow = id.starts_with("allow-");
        // A failed ASSERT in a void helper returns from the helper only: the remaining permissions
        // of this manifest go unchecked, while the calling test carries on.
        ASSERT_TRUE(allow || id.starts_with("deny-")) << key << ":" << id;
        // The prefix decides which list must hold the command and which must be empty. For
        // "deny-emit", `commands` is commands_denied and `others` is commands_allowed.
        const auto& commands = allow ? permission.commands_allowed : permission.commands_denied;
        const auto& others = allow ? permission.commands_denied : permission.commands_allowed;
        // This has to stop the helper, because commands[0] is read below and does not exist in an
        // empty list.
        ASSERT_EQ(commands.size(), 1u) << key << ":" << id;
        EXPECT_TRUE(others.empty()) << key << ":" << id;
        std::string expected = commands[0];
        // The check goes from command to identifier, since a dash in an identifier does not tell
        // what it replaced. "emit_to" becomes "emit-to", so the identifier must be "allow-emit-to"
        // or "deny-emit-to".
        std::replace(expected.begin(), expected.end(), '_', '-');
        EXPECT_EQ(id, (allow ? "allow-" : "deny-") + expected);
        const std::string twin = (allow ? "deny-" : "allow-") + expected;
        // Only the presence of the counterpart is tested here; its contents are checked when the
        // loop reaches it.
        EXPECT_TRUE(manifest.permissions.count(twin)) << key << ": no " << twin;
    }
}

}  // namespace ovrin::shell::test_support
