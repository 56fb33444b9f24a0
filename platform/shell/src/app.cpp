/*
 * Carries out the App handle's operations on the AppState that it shares with the rest of the
 * shell: windows, events, typed values and the end of the loop. An event goes first to the native
 * listeners on the caller's thread, then to the pages on the main thread. The window map, the
 * listener list and the managed values are each guarded by a mutex of their own. Once the main
 * loop has ended, create_window, emit and exit fail with LOOP_GONE.
 */
#include "error_text.h"
#include "page_api_script.h"
#include "shell_state.h"

namespace ovrin::shell {

using detail::AppState;

std::optional<Window> App::get_window(std::string_view label) {
    if (auto w = state_->find_window(label)) return Window(w);
    return std::nullopt;
}

std::vector<Window> App::windows() {
    std::lock_guard lock(state_->windows_mutex);
    std::vector<Window> out;
    for (const auto& [label, w] : state_->windows) out.emplace_back(w);
    return out;
}

Result<Window> App::create_window(WindowAttributes attributes) {
    auto state = state_;
    if (state->main->ended()) return fail(detail::LOOP_GONE);
    // The window is built through the main loop's call, and its result is returned here. The
    // closure holds its own reference to the state, and is mutable so that the attributes can be
    // moved on.
    return state->main->call<Window>(
        [state, attributes = std::move(attributes)]() mutable { return state->build_window(std::move(attributes)); });
}

namespace {

// Matching handlers are copied under the lock and run after it is released, so a handler may call
// listen or unlisten without blocking on listeners_mutex. A handler removed after the copy still
// gets this event.
void call_native_listeners(AppState& app, std::string_view event, const Json& payload) {
    std::vector<std::function<void(const Json&)>> matching;
    {
        std::lock_guard lock(app.listeners_mutex);
        for (const auto& l : app.listeners)
            if (l.event == event) matching.push_back(l.handler);
    }
    for (const auto& handler : matching) {
        // An exception ends only the handler that threw it: the later handlers and the page
        // dispatch still run.
        try {
            handler(payload);
        } catch (...) {
        }
    }
}

// On the main thread the pages get the event at once, so that it reaches them before an answer
// that the same command sends after emitting it.
void on_main(AppState& state, std::function<void()> fn) {
    if (state.main->is_current()) {
        fn();
    } else {
        state.main->post(std::move(fn));
    }
}

}  // namespace

Status App::emit(std::string_view event, const Json& payload) {
    if (state_->main->ended()) return fail(detail::LOOP_GONE);
    call_native_listeners(*state_, event, payload);
    auto state = state_;
    // The name and the payload text are made before the closure may be posted, because the
    // caller's references need not outlive this call.
    on_main(*state, [state, event = std::string(event), text = detail::to_json_text(payload)] {
        // The windows are copied out first, so dispatching does not happen while by_webview is
        // being walked, and each window stays alive until its turn.
        std::vector<std::shared_ptr<detail::WindowState>> targets;
        for (const auto& [view, w] : state->by_webview) targets.push_back(w);
        for (const auto& w : targets) state->dispatch_to_page(*w, event, text);
    });
    return {};
}

Status App::emit_to(std::string_view window_label, std::string_view event, const Json& payload) {
    // An unknown label fails before any listener hears the event. For a known one, native
    // listeners get the event as they do from emit; only the page side is narrowed to one window.
    auto window = state_->find_window(window_label);
    if (!window) return fail("no window labelled `" + detail::error_echo(window_label) + "`");
    call_native_listeners(*state_, event, payload);
    auto state = state_;
    on_main(*state, [state, window, event = std::string(event), text = detail::to_json_text(payload)] {
        state->dispatch_to_page(*window, event, text);
    });
    return {};
}

std::uint64_t App::listen(std::string event, std::function<void(const Json&)> handler) {
    std::lock_guard lock(state_->listeners_mutex);
    const auto id = state_->next_listener_id++;
    state_->listeners.push_back({id, std::move(event), std::move(handler)});
    return id;
}

void App::unlisten(std::uint64_t id) {
    std::lock_guard lock(state_->listeners_mutex);
    std::erase_if(state_->listeners, [id](const detail::NativeListener& l) { return l.id == id; });
}

bool App::manage_erased(std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(state_->state_mutex);
    // emplace leaves an existing entry alone, so a second value for the same type is dropped and
    // false is returned.
    return state_->managed.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> App::state_erased(std::type_index type) {
    std::lock_guard lock(state_->state_mutex);
    auto it = state_->managed.find(type);
    return it == state_->managed.end() ? nullptr : it->second;
}

Status App::exit(int code) {
    if (state_->main->ended()) return fail(detail::LOOP_GONE);
    // The code and the flag are set before the loop is told to quit, so they are in place when it
    // returns. With no loop yet, they alone record the request.
    state_->exit_code = code;
    state_->exit_requested = true;
    if (state_->loop) g_main_loop_quit(state_->loop.get());
    return {};
}

void App::exit_now(int code) { detail::end_process(code); }

const ShellContext& App::context() const { return state_->context; }

namespace detail {

std::shared_ptr<WindowState> AppState::find_window(std::string_view label) {
    std::lock_guard lock(windows_mutex);
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : it->second;
}

void AppState::dispatch_to_page(WindowState& window, std::string_view event, const std::string& payload) {
    if (!window.webview) return;
    // A page gets only the events it has registered for; for others no script is run.
    if (window.page_listeners.find(event) == window.page_listeners.end()) return;
    // The script has the form window.F&&window.F("name",payload), so it does nothing in a page
    // where the function is not defined. The name is encoded here, but the payload is inserted as
    // it stands and must already be JSON text.
    const std::string script = "window." + std::string(PAGE_DISPATCH_FUNCTION) + "&&window." +
                               std::string(PAGE_DISPATCH_FUNCTION) + "(" + to_json_text(Json(std::string(event))) +
                               "," + payload + ")";
    webkit_web_view_evaluate_javascript(window.webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

}  // namespace detail
}  // namespace ovrin::shell
