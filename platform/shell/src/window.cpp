/*
 * Builds windows with their web views, carries out the operations of the public window handle, and
 * clears the records up when GTK destroys a window. Most operations go through one helper, which
 * checks the loop and the window and then runs the GTK call on the main thread. build_window
 * registers the state under its label and connects GTK signals that feed the window's event
 * handlers; the last of them leads to window_destroyed, which nulls the pointers, drops the map
 * entries and may quit the loop. Resizing and centring share a pending size, because the window
 * manager applies a new size later.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "asset_protocol.h"
#include "error_text.h"
#include "ovrin/url.h"
#include "permission_request.h"
#include "shell_state.h"
#include "webview_access.h"

namespace ovrin::shell {

using detail::AppState;
using detail::WindowState;

namespace {

// Runs `op` on the main thread with the live window; fails once the window or the loop is gone.
Status on_window(const std::shared_ptr<WindowState>& state,
                 std::function<Status(WindowState&)> op) {
    // These checks run on the caller's thread and only save a pointless trip. The window can still
    // be destroyed before `op` gets its turn, so the pointers are tested again on the main thread,
    // where they change.
    auto app = state->app.lock();
    if (!app || app->main->ended()) return fail(detail::LOOP_GONE);
    if (!state->alive) return fail(detail::window_gone_text(state->label));
    return app->main->call<void>([state, op = std::move(op)]() -> Status {
        if (!state->window || !state->webview) return fail(detail::window_gone_text(state->label));
        return op(*state);
    });
}

// Called from GTK signal callbacks, so a handler's exception is dropped here: it must not unwind
// through C frames, and the handlers after it still run. A handler added during the round first
// hears the next event.
void emit_window_event(WindowState& state, const WindowEvent& event) {
    // Copied: a handler may add another.
    const auto handlers = state.handlers;
    for (const auto& handler : handlers) {
        try {
            handler(event);
        } catch (...) {
        }
    }
}

}  // namespace

// Counts characters, not bytes, and cuts at the first one past the limit: with a limit of 3,
// `abcd` is cut at index 3 to `abc`, while `abc` comes back whole.
std::string bounded_title(std::string_view title) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        // Every byte but a continuation byte starts a character, so a cut before one never
        // splits a character.
        if ((static_cast<unsigned char>(title[i]) & 0xC0) != 0x80 && chars++ == MAX_TITLE_CHARS)
            return std::string(title.substr(0, i));
    }
    return std::string(title);
}

const std::string& Window::label() const { return state_->label; }
bool Window::is_alive() const { return state_->alive; }

Status Window::show() {
    return on_window(state_, [](WindowState& w) {
        gtk_widget_show(GTK_WIDGET(w.window));
        return Status{};
    });
}

Status Window::hide() {
    return on_window(state_, [](WindowState& w) {
        gtk_widget_hide(GTK_WIDGET(w.window));
        return Status{};
    });
}

Status Window::set_focus() {
    return on_window(state_, [](WindowState& w) {
        gtk_window_present(w.window);
        gtk_widget_grab_focus(GTK_WIDGET(w.webview));
        return Status{};
    });
}

Status Window::close() {
    return on_window(state_, [](WindowState& w) {
        // Only asks, as the title bar's close button does: the delete-event handler reports
        // CloseRequested and the destruction follows, so success here does not mean that the
        // window is gone.
        gtk_window_close(w.window);
        return Status{};
    });
}

Status Window::maximize() {
    return on_window(state_, [](WindowState& w) {
        gtk_window_maximize(w.window);
        return Status{};
    });
}

Status Window::unmaximize() {
    return on_window(state_, [](WindowState& w) {
        gtk_window_unmaximize(w.window);
        return Status{};
    });
}

Status Window::set_fullscreen(bool on) {
    return on_window(state_, [on](WindowState& w) {
        if (on) {
            gtk_window_fullscreen(w.window);
        } else {
            gtk_window_unfullscreen(w.window);
        }
        return Status{};
    });
}

Status Window::set_decorations(bool on) {
    return on_window(state_, [on](WindowState& w) {
        gtk_window_set_decorated(w.window, on);
        return Status{};
    });
}

Status Window::set_inner_size(double width, double height) {
    // NaN compares false with everything, so the size comparisons alone would let it through.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
        return fail("set_inner_size: the size must be at least 1 by 1");
    return on_window(state_, [width, height](WindowState& w) {
        // The web view fills the window, so the window's size is its inner size.
        const int wi = static_cast<int>(std::lround(width)), hi = static_cast<int>(std::lround(height));
        gtk_window_resize(w.window, wi, hi);
        w.pending_size = {wi, hi};
        return Status{};
    });
}

namespace {

Status center_now(WindowState& w) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
    // An unrealised window has no GDK window to tell its monitor by, so the primary one is taken.
    // A display may have no primary monitor, hence the try with the first one.
    GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                     : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return fail("center: no monitor");
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    // A size just asked for is not in effect yet (the window manager answers later), so the
    // window is centred for the size it is about to have, never below its minimum.
    int width = 0, height = 0;
    if (w.pending_size) {
        GtkRequisition minimum{};
        gtk_widget_get_preferred_size(GTK_WIDGET(w.window), &minimum, nullptr);
        width = std::max(w.pending_size->first, minimum.width);
        height = std::max(w.pending_size->second, minimum.height);
        w.center_when_sized = true;
    } else {
        gtk_window_get_size(w.window, &width, &height);
    }
    // The position is the frame's, so the frame is what is centred.
    int frame_width = 0, frame_height = 0;
    // What the window manager adds around the client area, as the difference of the two sizes. It
    // stays 0 by 0 while there is no GDK window.
    if (gdk_window) {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk_window, &frame);
        frame_width = std::max(0, frame.width - gdk_window_get_width(gdk_window));
        frame_height = std::max(0, frame.height - gdk_window_get_height(gdk_window));
    }
    // With a work area of 1920 by 1040 at (0, 40), a window of 800 by 600 and a title bar 40 high,
    // x is (1920 - 800 - 0) / 2 = 560 and y is 40 + (1040 - 600 - 40) / 2 = 240.
    gtk_window_move(w.window, area.x + (area.width - width - frame_width) / 2,
                    area.y + (area.height - height - frame_height) / 2);
    return Status{};
}

}  // namespace

Status Window::center() { return on_window(state_, center_now); }

Status Window::set_title(std::string title) {
    return on_window(state_, [bounded = bounded_title(title)](WindowState& w) {
        gtk_window_set_title(w.window, bounded.c_str());
        return Status{};
    });
}

Result<url::Url> Window::current_url() {
    std::string address;
    // `address` is written through a reference, so on_window must not return while the lambda can
    // still run. The text is copied because the web view owns `uri`.
    auto status = on_window(state_, [&address](WindowState& w) -> Status {
        const char* uri = webkit_web_view_get_uri(w.webview);
        if (!uri) return fail("the web view has no address");
        address = uri;
        return Status{};
    });
    if (!status) return fail(status.error());
    auto parsed = url::Url::parse(address);
    if (!parsed) return fail("the web view's address does not parse: " + detail::error_echo(address));
    return std::move(*parsed);
}

Status Window::clear_all_browsing_data() {
    auto app = state_->app.lock();
    if (!app || app->main->ended()) return fail(detail::LOOP_GONE);
    auto state = state_;
    // Not done through on_window, because the clearing ends in a later callback: `done` is called
    // from there, and the caller's status comes with it.
    return app->main->call_async<void>([state](std::function<void(Status)> done) {
        if (!state->webview) return done(fail(detail::window_gone_text(state->label)));
        using Done = std::function<void(Status)>;
        WebKitWebsiteDataManager* manager = webkit_web_view_get_website_data_manager(state->webview);
        // A time span of 0 covers data of any age. Views made by build_window share one web
        // context, so the other windows lose their data too.
        webkit_website_data_manager_clear(
            manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // A C callback can capture nothing, so `done` travels boxed as the user data and
                // is taken out again here.
                const auto done = detail::Boxed<Done>::take(data);
                detail::OwnedError error;
                auto* data_manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
                if (webkit_website_data_manager_clear_finish(data_manager, result, error.out())) {
                    (*done)(Status{});
                } else {
                    (*done)(fail(error.message_or("clearing the browsing data failed")));
                }
            },
            detail::Boxed<Done>::make(std::move(done)));
    });
}

Status Window::navigate(const url::Url& address) {
    std::string href = address.href();
    return on_window(state_, [href = std::move(href)](WindowState& w) {
        // Success means that the load was started; how it ends is not reported to the caller.
        webkit_web_view_load_uri(w.webview, href.c_str());
        return Status{};
    });
}

Status testing::with_webview(const Window& window, std::function<void(WebKitWebView*)> fn) {
    return on_window(detail::ShellAccess::state(window), [fn = std::move(fn)](WindowState& w) {
        // The pointer is good only during `fn`, as the view can be destroyed with its window at
        // any later time.
        fn(w.webview);
        return Status{};
    });
}

Status Window::on_window_event(std::function<void(const WindowEvent&)> handler) {
    return on_window(state_, [handler = std::move(handler)](WindowState& w) {
        w.handlers.push_back(handler);
        return Status{};
    });
}

namespace detail {

Result<Window> AppState::build_window(WindowAttributes a) {
    if (a.label.empty()) return fail("a window needs a label");
    auto state = std::make_shared<WindowState>();
    state->label = a.label;
    // Weak, because AppState owns its windows and a strong pointer back would keep both alive.
    state->app = weak_from_this();
    {
        // The label is claimed before any widget exists, so a duplicate fails with nothing to
        // undo. The lock ends with this block, since a destroy signal leads to window_destroyed,
        // which takes the same mutex.
        std::lock_guard lock(windows_mutex);
        if (windows.count(a.label)) return fail("a window labelled `" + error_echo(a.label) + "` already exists");
        windows.emplace(a.label, state);
    }

    const GObjectPtr<WebKitUserContentManager> scripts(webkit_user_content_manager_new());
    auto add_script = [&scripts](const std::string& source) {
        const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                          nullptr));
        webkit_user_content_manager_add_script(scripts.get(), script.get());
    };
    // Scripts run in the order they were added, so the page API is there before the window's own
    // scripts run.
    for (const auto& source : injected_scripts) add_script(source);
    for (const auto& source : a.init_scripts) add_script(source);

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                              "user-content-manager", scripts.get(), nullptr));
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // Plain pointers without a reference: GTK owns the window and, once it is added, the view.
    // That is why window_destroyed has to null them.
    state->window = window;
    state->webview = view;
    by_webview[view] = state;
    had_window = true;

    gtk_window_set_title(window, bounded_title(a.title).c_str());
    gtk_window_set_default_size(window, static_cast<int>(std::lround(a.width)), static_cast<int>(std::lround(a.height)));
    if (a.min_inner_size) {
        // The request is made on the view, so the minimum applies to the content and not to the
        // decorations.
        gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(std::lround(a.min_inner_size->first)),
                                    static_cast<int>(std::lround(a.min_inner_size->second)));
    }
    gtk_window_set_resizable(window, a.resizable);
    gtk_window_set_decorated(window, a.decorations);
    gtk_window_set_focus_on_map(window, a.focused);
    if (a.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (default_icon) gtk_window_set_icon(window, default_icon.get());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    const std::weak_ptr<WindowState> weak = state;
    connect<gboolean(GtkWidget*, GdkEvent*)>(window, "delete-event", [weak](GtkWidget*, GdkEvent*) -> gboolean {
        if (auto w = weak.lock()) emit_window_event(*w, {WindowEvent::Kind::CloseRequested});
        // FALSE lets GTK go on and destroy the window; a handler of CloseRequested has no way to
        // refuse.
        return FALSE;
    });
    connect<void(GtkWidget*)>(window, "destroy", [weak](GtkWidget*) {
        // This strong pointer keeps the state alive through window_destroyed, which erases it from
        // both maps. Destroyed goes out first because the handlers are cleared there.
        auto w = weak.lock();
        if (!w) return;
        auto app = w->app.lock();
        emit_window_event(*w, {WindowEvent::Kind::Destroyed});
        if (app) app->window_destroyed(w);
    });
    connect<void(GObject*, GParamSpec*)>(window, "notify::is-active", [weak](GObject* object, GParamSpec*) {
        if (auto w = weak.lock())
            emit_window_event(*w, {WindowEvent::Kind::Focused, gtk_window_is_active(GTK_WINDOW(object)) != FALSE});
    });
    using Configure = gboolean(GtkWidget*, GdkEventConfigure*);
    connect<Configure>(window, "configure-event", [weak](GtkWidget*, GdkEventConfigure* event) -> gboolean {
        auto w = weak.lock();
        if (!w) return FALSE;
        if (w->pending_size && event->width == w->pending_size->first && event->height == w->pending_size->second) {
            w->pending_size.reset();
            if (std::exchange(w->center_when_sized, false)) {
                // Left to an idle call so that GTK has handled this configure event first and
                // gtk_window_get_size gives the new size. The pending size is already cleared, so
                // this second centring does not ask for a third.
                idle_once(G_PRIORITY_DEFAULT_IDLE, [weak] {
                    if (auto sized = weak.lock(); sized && sized->window) (void)center_now(*sized);
                });
            }
        }
        // One configure event gives one window event: a change of size is Resized even if the
        // position changed too, and an unchanged size is Moved. The last size starts at 0 by 0, so
        // the first event counts as Resized.
        if (event->width != w->last_width || event->height != w->last_height) {
            w->last_width = event->width;
            w->last_height = event->height;
            emit_window_event(*w, {WindowEvent::Kind::Resized});
        } else {
            emit_window_event(*w, {WindowEvent::Kind::Moved});
        }
        return FALSE;
    });

    // A new document starts without listeners.
    using LoadChanged = void(WebKitWebView*, WebKitLoadEvent);
    connect<LoadChanged>(view, "load-changed", [weak](WebKitWebView*, WebKitLoadEvent event) {
        if (auto w = weak.lock(); w && event == WEBKIT_LOAD_COMMITTED) w->page_listeners.clear();
    });

    // Before the first load, so that the first document has them.
    if (a.webrtc || a.media_streams) {
        if (WebKitSettings* settings = webkit_web_view_get_settings(view)) {
            if (a.webrtc) webkit_settings_set_enable_webrtc(settings, TRUE);
            if (a.media_streams) webkit_settings_set_enable_media_stream(settings, TRUE);
        }
    }
    if (a.on_permission_request) connect_permission_handler(view, std::move(a.on_permission_request));

    const std::string address = a.content.kind == WindowContent::Kind::AppAsset ? asset_address(a.content.address)
                                                                                 : a.content.address;
    webkit_web_view_load_uri(view, address.c_str());

    if (a.visible) {
        gtk_widget_show_all(GTK_WIDGET(window));
        if (a.focused) {
            gtk_window_present(window);
            gtk_widget_grab_focus(GTK_WIDGET(view));
        }
    } else {
        // Window::show uses gtk_widget_show, which does not reach children, so the view must be
        // marked visible beforehand.
        gtk_widget_show(GTK_WIDGET(view));  // shown with its window later
    }
    if (a.maximized) {
        idle_once(G_PRIORITY_DEFAULT_IDLE, [weak] {
            if (auto w = weak.lock(); w && w->window) gtk_window_maximize(w->window);
        });
    }
    return Window(state);
}

void AppState::window_destroyed(const std::shared_ptr<WindowState>& window) {
    window->alive = false;
    // The pointer is the map's key, so the erase must come before the nulling.
    by_webview.erase(window->webview);
    window->window = nullptr;
    window->webview = nullptr;
    // A handler may hold a Window, which owns this state; clearing the handlers breaks that cycle.
    // A round still running loops over its own copy.
    window->handlers.clear();
    bool last;
    {
        std::lock_guard lock(windows_mutex);
        auto it = windows.find(window->label);
        // Only the entry of this very state is erased, not one that another state holds under the
        // same label.
        if (it != windows.end() && it->second == window) windows.erase(it);
        last = windows.empty();
    }
    // Losing the last window quits the loop, but not before `setup_done`: setup may close one
    // window and open another.
    if (last && setup_done && loop) g_main_loop_quit(loop.get());
}

}  // namespace detail
}  // namespace ovrin::shell
