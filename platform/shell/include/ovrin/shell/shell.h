// The window shell: GTK 3 windows with WebKitGTK web views, the command channel from pages,
// events to pages, managed state and the event loop. Window and web view work happens on the
// main thread; every operation here may be called from any thread (it is handed to the main
// thread and waited for) and fails with an error text once its window or the loop is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "ovrin/result.h"
#include "ovrin/shell/access.h"
#include "ovrin/shell/manifest.h"
#include "ovrin/url.h"

namespace ovrin::shell {

// Values the shell writes (answers, event payloads) keep their keys in insertion order, since
// pages see that order.
using Json = nlohmann::ordered_json;
// The arguments of a request, as read from the page: keys sorted, so that a hostile page cannot
// make reading them quadratic.
using Args = nlohmann::json;

namespace detail {
struct WindowState;
struct AppState;
struct RequestState;
struct ShellAccess;
}  // namespace detail

// Straight-alpha RGBA pixels, row by row from the top; 4 * width * height bytes, not owned.
struct RgbaImage {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the shell reads of the application context.
struct ShellContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    // The embedded assets: decompressed body for a key such as "/index.html", or nothing.
    std::function<std::optional<std::string>(std::string_view key)> get_asset;
    std::optional<RgbaImage> default_window_icon;
    std::shared_ptr<const AccessTable> access_table;
    // Scripts injected into the top frame of every window, at document start, before anything
    // else. The shell writes its per-process invoke key in place of "@@OVRIN_INVOKE_KEY@@".
    std::vector<std::string_view> page_api_scripts;
    // Folders to look for the page extension in, first found wins; a relative one is taken from
    // the program's own folder. None found: page calls use the custom scheme alone.
    std::vector<std::string> extension_dirs;
    // The GTK application id, or none. With one the shell claims it on the session bus when it
    // makes its event loop, and a start while another process holds it fails; without one every
    // start is a process of its own with its own windows.
    std::optional<std::string> application_id;
};

// The shell's own page API script. It defines the frozen, non-writable page global
// `window.__OVRIN_SHELL__`:
//   core.invoke(cmd, args)     -> Promise of the JSON answer, rejected with the error text;
//                                 `args` is a JSON value, or a Uint8Array / ArrayBuffer sent
//                                 as raw bytes;
//   event.listen(name, fn)     -> Promise of a numeric id; fn receives {event, id, payload};
//   event.unlisten(id), event.emit(name, payload).
// The invoke key stays inside the script's closure.
std::string_view page_api_script();

// The version of this shell, as its app module reports it.
inline constexpr std::string_view SHELL_VERSION = "1.0.0";

// The scheme and host of the shell's own asset address; pages there are Local.
inline constexpr std::string_view ASSET_SCHEME = "ovrin-asset";
inline constexpr std::string_view ASSET_HOST = "localhost";

// The longest window title, in characters, that goes to the window system. A page chooses the
// titles of further windows, and one long enough makes the X server refuse the request, which
// ends the whole process; a longer title is cut at a character boundary instead.
inline constexpr std::size_t MAX_TITLE_CHARS = 4096;
std::string bounded_title(std::string_view title);

struct WindowContent {
    enum class Kind { WebAddress, AppAsset };
    Kind kind = Kind::WebAddress;
    std::string address;  // WebAddress: a serialised URL; AppAsset: a path such as "index.html"

    static WindowContent web(std::string address) { return {Kind::WebAddress, std::move(address)}; }
    static WindowContent asset(std::string path) { return {Kind::AppAsset, std::move(path)}; }
};

// A page's request for a permission, as a window's permission handler sees it.
struct PermissionRequest {
    enum class Kind { Geolocation, UserMedia, Other };
    Kind kind = Kind::Other;
    bool audio = false;  // UserMedia: a microphone is asked for
    bool video = false;  // UserMedia: a camera is asked for
    // The web view's current address (its top-level document's, whichever frame asks); none
    // when it has none.
    std::optional<std::string> page;
};

enum class PermissionDecision { Allow, Deny };

using PermissionHandler = std::function<PermissionDecision(const PermissionRequest&)>;

struct WindowAttributes {
    std::string label;
    WindowContent content;
    std::string title;
    double width = 800;  // inner size, logical pixels
    double height = 600;
    std::optional<std::pair<double, double>> min_inner_size;
    bool maximized = false;  // maximized at the first idle moment after creation
    bool visible = true;
    bool resizable = true;
    bool decorations = true;
    bool focused = true;
    bool center = false;
    // Top frame only, at document start, after the page API scripts.
    std::vector<std::string> init_scripts;
    // The shell's own handler of dropped files. This shell has none: drops always reach the
    // page, whatever the value.
    bool file_drop_handler = false;
    // Web view settings turned on: WebRTC, and media streams (camera, microphone). False keeps
    // the web view's own default.
    bool webrtc = false;
    bool media_streams = false;
    // Answers every permission request of the web view, on the main thread; an exception
    // denies. Without one the web view's own default applies.
    PermissionHandler on_permission_request;
};

struct WindowEvent {
    enum class Kind { Focused, Resized, Moved, CloseRequested, Destroyed };
    Kind kind;
    bool focused = false;  // Focused: gained (true) or lost (false)
};

// A handle of one window; cheap to copy, valid on every thread, outlives the window safely.
class Window {
public:
    const std::string& label() const;
    bool is_alive() const;

    Status show();
    Status hide();
    Status set_focus();
    Status close();
    Status maximize();
    Status unmaximize();
    Status set_fullscreen(bool on);
    Status set_decorations(bool on);
    Status set_inner_size(double width, double height);
    Status center();
    Status set_title(std::string title);

    // The web view's current address, parsed.
    Result<url::Url> current_url();
    Status clear_all_browsing_data();  // cookies included; waits until done
    Status navigate(const url::Url& address);
    // Window-event handlers run on the main thread.
    Status on_window_event(std::function<void(const WindowEvent&)> handler);

    explicit Window(std::shared_ptr<detail::WindowState> state) : state_(std::move(state)) {}

private:
    friend struct detail::ShellAccess;
    std::shared_ptr<detail::WindowState> state_;
};

// The application handle, as setup hooks and commands see it.
class App {
public:
    std::optional<Window> get_window(std::string_view label);
    std::vector<Window> windows();
    // Fails when the label exists already, or the window cannot be built.
    Result<Window> create_window(WindowAttributes attributes);

    // Sends an event to the pages of every window (handed to the main thread) and to native
    // listeners (called on the calling thread before emit returns). Callable from any thread;
    // fails, sending nothing, once the event loop has ended.
    Status emit(std::string_view event, const Json& payload);
    // Sends an event to the pages of one window only (and to native listeners).
    Status emit_to(std::string_view window_label, std::string_view event, const Json& payload);
    std::uint64_t listen(std::string event, std::function<void(const Json&)> handler);
    void unlisten(std::uint64_t id);

    // Managed state: one value per type; the first registration is kept (false: one existed).
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        return manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
    }
    template <class T>
    std::shared_ptr<T> state() {
        return std::static_pointer_cast<T>(state_erased(typeid(T)));
    }

    // Ends the event loop; the process exits with `code`. Callable from any thread; fails when
    // the loop has ended already (the request can no longer be delivered).
    Status exit(int code);
    // Runs the shell's clean-up and ends the process at once with `code`, from any thread: for
    // when the loop cannot be asked any more.
    [[noreturn]] void exit_now(int code);

    const ShellContext& context() const;

    explicit App(std::shared_ptr<detail::AppState> state) : state_(std::move(state)) {}

private:
    friend struct detail::ShellAccess;
    bool manage_erased(std::type_index type, std::shared_ptr<void> value);
    std::shared_ptr<void> state_erased(std::type_index type);
    std::shared_ptr<detail::AppState> state_;
};

// One command request from a page. Exactly one answer goes back: the first resolve or reject
// wins, and a request destroyed unanswered rejects itself. Movable into a task.
class Request {
public:
    const std::string& command() const;
    bool has_raw_body() const;
    const std::string& raw_body() const;  // raw bytes, when the page sent them
    const Args& args() const;             // the JSON arguments (null for raw bodies)

    // Typed reads of the argument object; errors are the shell's argument-error texts, which
    // name the command and the key and carry the reader's reason.
    Result<std::string> string_arg(std::string_view key) const;
    Result<std::optional<std::string>> optional_string_arg(std::string_view key) const;
    Result<std::optional<double>> optional_f64_arg(std::string_view key) const;
    Result<std::optional<float>> optional_f32_arg(std::string_view key) const;
    Result<std::optional<std::uint64_t>> optional_u64_arg(std::string_view key) const;

    // The calling window; fails with the shell's own text when the calling web view belongs
    // to no window.
    Result<Window> window() const;
    const std::string& webview_label() const;
    // The page that sent the request (its Origin), as the access check judged it. It stays
    // that page's even when the web view has since navigated elsewhere.
    const PageContext& page() const;
    App& app();

    void resolve(Json value);
    void reject(std::string text);
    // Answers a Result as the commands do: null / the value, or the error text.
    void answer(const Status& status);
    void answer(const Result<Json>& result);
    bool answered() const;

    explicit Request(std::unique_ptr<detail::RequestState> state);
    Request(Request&&) noexcept;
    Request& operator=(Request&&) noexcept;
    ~Request();

private:
    friend struct detail::ShellAccess;
    std::unique_ptr<detail::RequestState> state_;
};

// The application's command handler: true when it took the name (it then answers, now or
// later); false leaves the request unanswered and the shell answers command-not-found.
using CommandHandler = std::function<bool(Request& request)>;
// Runs once on the main thread when the loop is ready; an error is fatal.
using SetupHook = std::function<Status(App& app)>;

class Shell {
public:
    static Result<std::unique_ptr<Shell>> build(ShellContext context, CommandHandler handler,
                                                SetupHook setup);
    // Runs the GTK event loop on the calling thread and ends the process: status 0 when the
    // last window has closed, or the code given to App::exit.
    [[noreturn]] void run();

    ~Shell();

private:
    Shell() = default;
    std::shared_ptr<detail::AppState> state_;
};

}  // namespace ovrin::shell
