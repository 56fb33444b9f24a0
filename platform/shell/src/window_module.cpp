// The window module: queries about windows and monitors, and the maximize toggle of a title
// bar. Sizes and positions are physical pixels, as pages expect them.
#include <cmath>

#include "core_modules.h"
#include "error_text.h"
#include "shell_state.h"

namespace ovrin::shell::detail {
namespace {

// The window a query is about: the one named by `label`, else the calling one.
Result<std::shared_ptr<WindowState>> target_window(Request& r) {
    // An error in the `label` argument fails the query; only an absent label falls back to the
    // calling window.
    auto label = r.optional_string_arg("label");
    if (!label) return fail(label.error());
    std::shared_ptr<WindowState> state;
    if (*label) {
        state = ShellAccess::state(r.app())->find_window(**label);
        if (!state) return fail("window `" + error_echo(**label) + "` not found");
    } else {
        auto window = r.window();
        if (!window) return fail(window.error());
        state = ShellAccess::state(*window);
    }
    // A handle can outlast its window. The queries below use `window` and `webview` without
    // testing them, so they rely on this check and on running on the main thread with no return to
    // the loop in between.
    if (!state->window) return fail(window_gone_text(state->label));
    return state;
}

// GTK 3 measures in logical pixels and its scale factor is a whole number, so the products below
// stay exact in integers.
int scale_of(const WindowState& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.window)); }

Json point(int x, int y) { return Json{{"x", x}, {"y", y}}; }
Json size(int width, int height) { return Json{{"width", width}, {"height", height}}; }

// A null monitor becomes JSON null, so callers can pass on whatever GDK gave them. At scale 2, a
// monitor of 1920 by 1080 logical pixels at x 1920 is reported as 3840 by 2160 at x 3840.
Json monitor_json(GdkMonitor* monitor) {
    if (!monitor) return nullptr;
    GdkRectangle geometry, area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &area);
    const int s = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Json{{"name", model ? Json(model) : Json(nullptr)},
                {"size", size(geometry.width * s, geometry.height * s)},
                {"position", point(geometry.x * s, geometry.y * s)},
                {"workArea", Json{{"position", point(area.x * s, area.y * s)}, {"size", size(area.width * s, area.height * s)}}},
                {"scaleFactor", s}};
}

// Before the window is realised no flag is set, so the state tests in the table then answer false.
GdkWindowState gdk_state(const WindowState& w) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.window));
    return g ? gdk_window_get_state(g) : GdkWindowState(0);
}

using Query = Json (*)(WindowState& w);

// Wraps a query on the target window into a command.
CoreHandler window_query(Query query) {
    // `query` is a plain function pointer, so a lambda in the table fits only if it captures
    // nothing. It runs only once target_window has found a live window; otherwise the request is
    // rejected with the reason.
    return [query](Request& r) {
        auto w = target_window(r);
        if (!w) return r.reject(w.error());
        r.resolve(query(**w));
    };
}

Json inner_position(WindowState& w) {
    int x = 0, y = 0;
    // The origin is that of the web view's GDK window in root coordinates, so the window manager's
    // decorations lie outside it. Without a GDK window the answer is (0, 0).
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.webview))) gdk_window_get_origin(g, &x, &y);
    return point(x * scale_of(w), y * scale_of(w));
}

Json outer_position(WindowState& w) {
    GdkRectangle frame{};
    // The frame extents take in the window manager's decorations, so under a title bar it draws,
    // this y is smaller than the one from inner_position.
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.window))) gdk_window_get_frame_extents(g, &frame);
    return point(frame.x * scale_of(w), frame.y * scale_of(w));
}

Json inner_size(WindowState& w) {
    GtkAllocation a;
    // The allocation is what GTK last laid out, not a size just asked for. A view of 800 by 600 at
    // scale 2 gives 1600 by 1200.
    gtk_widget_get_allocation(GTK_WIDGET(w.webview), &a);
    return size(a.width * scale_of(w), a.height * scale_of(w));
}

Json outer_size(WindowState& w) {
    GdkRectangle frame{};
    if (GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.window))) {
        gdk_window_get_frame_extents(g, &frame);
    } else {
        // Without a GDK window there is no frame to measure, so the size is GTK's own, without the
        // window manager's decorations.
        gtk_window_get_size(w.window, &frame.width, &frame.height);
    }
    return size(frame.width * scale_of(w), frame.height * scale_of(w));
}

Json current_monitor(WindowState& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.window));
    // Null for a window that is not realised yet, where Window::center would take the primary
    // monitor.
    return monitor_json(g ? gdk_display_get_monitor_at_window(display, g) : nullptr);
}

Json theme_of(WindowState& w) {
    GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(w.window));
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    // g_object_get returns a new copy of the string, which CharsPtr has to free.
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
    const CharsPtr name(theme_name);
    // The preference alone makes the theme dark, whatever its name. Otherwise the name decides:
    // `Adwaita-dark` is dark and `Adwaita` is light, and the suffix must match in case.
    const bool dark = prefer_dark || (name && g_str_has_suffix(name.get(), "-dark"));
    return dark ? "dark" : "light";
}

void unsupported_here(Request& r) {
    // Keeps what follows the first `|`: `window|activity_name` is reported as `activity_name`.
    // Without a bar, npos + 1 wraps to 0 and the whole command is named.
    const auto bar = r.command().find('|');
    r.reject(r.command().substr(bar + 1) + " is not supported on this platform");
}

}  // namespace

const CoreCommandTable& window_module_commands() {
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const CoreCommandTable table{
        {"get_all_windows",
         [](Request& r) {
             Json labels = Json::array();
             for (auto& w : r.app().windows()) labels.push_back(w.label());
             r.resolve(std::move(labels));
         }},
        {"scale_factor", window_query([](WindowState& w) { return Json(scale_of(w)); })},
        {"inner_position", window_query(inner_position)},
        {"outer_position", window_query(outer_position)},
        {"inner_size", window_query(inner_size)},
        {"outer_size", window_query(outer_size)},
        {"is_fullscreen", window_query([](WindowState& w) { return Json((gdk_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0); })},
        {"is_minimized", window_query([](WindowState& w) { return Json((gdk_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0); })},
        {"is_maximized", window_query([](WindowState& w) { return Json(gtk_window_is_maximized(w.window) != FALSE); })},
        {"is_focused", window_query([](WindowState& w) { return Json(gtk_window_is_active(w.window) != FALSE); })},
        {"is_decorated", window_query([](WindowState& w) { return Json(gtk_window_get_decorated(w.window) != FALSE); })},
        {"is_resizable", window_query([](WindowState& w) { return Json(gtk_window_get_resizable(w.window) != FALSE); })},
        {"is_maximizable", window_query([](WindowState& w) { return Json(gtk_window_get_resizable(w.window) != FALSE); })},
        {"is_minimizable", window_query([](WindowState&) { return Json(true); })},
        {"is_closable", window_query([](WindowState& w) { return Json(gtk_window_get_deletable(w.window) != FALSE); })},
        {"is_visible", window_query([](WindowState& w) { return Json(gtk_widget_is_visible(GTK_WIDGET(w.window)) != FALSE); })},
        {"is_enabled", window_query([](WindowState& w) { return Json(gtk_widget_get_sensitive(GTK_WIDGET(w.window)) != FALSE); })},
        {"is_always_on_top", window_query([](WindowState& w) { return Json((gdk_state(w) & GDK_WINDOW_STATE_ABOVE) != 0); })},
        {"title",
         window_query([](WindowState& w) {
             const char* title = gtk_window_get_title(w.window);
             // A string must not be built from a null pointer, so a window without a title answers
             // with empty text.
             return Json(title ? title : "");
         })},
        {"current_monitor", window_query(current_monitor)},
        {"primary_monitor",
         window_query([](WindowState& w) {
             return monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(GTK_WIDGET(w.window))));
         })},
        {"available_monitors",
         window_query([](WindowState& w) {
             GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
             Json list = Json::array();
             for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                 list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
             return list;
         })},
        {"monitor_from_point",
         [](Request& r) {
             auto x = r.optional_f64_arg("x");
             if (!x) return r.reject(x.error());
             auto y = r.optional_f64_arg("y");
             if (!y) return r.reject(y.error());
             auto w = target_window(r);
             if (!w) return r.reject(w.error());
             if (!*x || !*y || !std::isfinite(**x) || !std::isfinite(**y))
                 return r.reject("monitor_from_point: needs finite `x` and `y`");
             // Turns physical pixels back into GDK's logical ones: x 3000 at scale 2 becomes 1500.
             // The clamp keeps the value within int, beyond which the cast is undefined. NaN would
             // pass through the clamp, so the finite test above is needed as well.
             const int s = scale_of(**w);
             GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET((*w)->window));
             const auto lx = static_cast<int>(std::clamp(**x / s, -1e9, 1e9));
             const auto ly = static_cast<int>(std::clamp(**y / s, -1e9, 1e9));
             GdkMonitor* m = gdk_display_get_monitor_at_point(display, lx, ly);
             GdkRectangle g{};
             if (m) gdk_monitor_get_geometry(m, &g);
             // GDK answers the nearest monitor; a point on none gives null.
             const bool inside = m && lx >= g.x && lx < g.x + g.width && ly >= g.y && ly < g.y + g.height;
             // The far edges are excluded: a monitor at x 0 that is 1920 wide holds x 1919 but not
             // 1920, where a neighbour on its right would begin.
             r.resolve(inside ? monitor_json(m) : Json(nullptr));
         }},
        {"cursor_position",
         window_query([](WindowState& w) {
             GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
             GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
             int x = 0, y = 0;
             // With no pointer device the position stays (0, 0).
             if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
             return point(x * scale_of(w), y * scale_of(w));
         })},
        {"theme", window_query(theme_of)},
        {"activity_name", unsupported_here},
        {"scene_identifier", unsupported_here},
        {"internal_toggle_maximize",
         window_query([](WindowState& w) {
             // A window of fixed size is left as it is, and the command still resolves with null.
             if (gtk_window_get_resizable(w.window)) {
                 if (gtk_window_is_maximized(w.window)) {
                     gtk_window_unmaximize(w.window);
                 } else {
                     gtk_window_maximize(w.window);
                 }
             }
             return Json(nullptr);
         })},
    };
    return table;
}

const CoreCommandTable& webview_module_commands() {
    static const CoreCommandTable table{
        {"get_all_webviews",
         [](Request& r) {
             Json list = Json::array();
             // A window has a single web view, which goes by the window's label, so both fields
             // carry the same text.
             for (auto& w : r.app().windows()) list.push_back(Json{{"label", w.label()}, {"windowLabel", w.label()}});
             r.resolve(std::move(list));
         }},
        // The web view fills its window.
        {"webview_position", window_query([](WindowState&) { return point(0, 0); })},
        {"webview_size", window_query(inner_size)},
        // Developer tools are not enabled in this shell's web views: nothing to toggle.
        {"internal_toggle_devtools", [](Request& r) { r.resolve(nullptr); }},
    };
    return table;
}

}  // namespace ovrin::shell::detail
