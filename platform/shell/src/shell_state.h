// The shell's inner records, shared by its files. GTK and WebKit objects in them are touched on
// the main thread only; the rest is guarded as each member says.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "glib_owners.h"
#include "main_thread.h"
#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

struct WindowState {
    std::string label;
    std::weak_ptr<AppState> app;
    std::atomic<bool> alive = true;

    // Main thread only. Both are null once the window has been destroyed.
    GtkWindow* window = nullptr;
    WebKitWebView* webview = nullptr;
    std::vector<std::function<void(const WindowEvent&)>> handlers;
    std::map<std::string, int, std::less<>> page_listeners;  // event name -> listener count
    int last_width = 0, last_height = 0;
    // The inner size last asked for, until the window manager has put it in effect.
    std::optional<std::pair<int, int>> pending_size;
    // A centring asked for while a size was pending is made again once that size is in effect,
    // when the window manager's frame around it is known for sure.
    bool center_when_sized = false;
    bool always_on_top = false;
};

struct NativeListener {
    std::uint64_t id;
    std::string event;
    std::function<void(const Json&)> handler;
};

struct AppState : std::enable_shared_from_this<AppState> {
    ShellContext context;
    CommandHandler handler;
    SetupHook setup;
    std::string invoke_key;
    std::unique_ptr<MainThread> main;

    // Main thread only.
    WebKitWebContext* web_context = nullptr;
    GObjectPtr<GdkPixbuf> default_icon;
    MainLoopPtr loop;
    GObjectPtr<GtkApplication> application;  // only with an application id
    bool setup_done = false;
    bool had_window = false;
    std::map<WebKitWebView*, std::shared_ptr<WindowState>> by_webview;

    // Any thread.
    std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<WindowState>, std::less<>> windows;

    std::mutex listeners_mutex;
    std::vector<NativeListener> listeners;
    std::uint64_t next_listener_id = 1;

    std::mutex state_mutex;
    std::map<std::type_index, std::shared_ptr<void>> managed;

    std::atomic<int> exit_code = 0;
    std::atomic<bool> exit_requested = false;

    // The page API scripts with the invoke key written in, made once.
    std::vector<std::string> injected_scripts;

    std::shared_ptr<WindowState> find_window(std::string_view label);
    // Main thread: builds the window and its web view.
    Result<Window> build_window(WindowAttributes attributes);
    void window_destroyed(const std::shared_ptr<WindowState>& window);
    // Main thread: evaluates the page dispatch of one event in `window`.
    void dispatch_to_page(WindowState& window, std::string_view event, const std::string& payload);
};

// What the command channel needs to answer one request.
using Responder = std::function<void(bool ok, std::string json_body)>;

struct RequestState {
    std::string command;
    Args args;
    std::optional<std::string> args_error;  // the JSON reader's reason when the body did not parse
    bool raw = false;
    std::string raw_body;
    std::string webview_label;
    PageContext page;
    std::weak_ptr<WindowState> window;
    std::vector<const AccessEntry*> admitted_by;
    App app;
    Responder respond;
    std::atomic<bool> answered = false;

    explicit RequestState(App app_handle) : app(std::move(app_handle)) {}
};

// The shell's own files reach the records behind the public handles through this.
struct ShellAccess {
    static const std::shared_ptr<WindowState>& state(const Window& w) { return w.state_; }
    static const std::shared_ptr<AppState>& state(const App& a) { return a.state_; }
    static RequestState& state(Request& r) { return *r.state_; }
};

// Serialises an answer or an event payload: ASCII only, invalid UTF-8 replaced, never throws.
std::string to_json_text(const Json& value);
std::string to_json_text(const Args& value);

std::string window_gone_text(std::string_view label);

// The shell's clean-up (standard streams flushed), then the process ends with `code`.
[[noreturn]] void end_process(int code);

}  // namespace ovrin::shell::detail
