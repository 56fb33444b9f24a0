// Drives the shell end to end: windows on local and remote test pages call commands, listen to
// events and try what a hostile page would. Prints one "RESULT <name> ok|FAIL <detail>" line per
// check and "PROBE DONE" at the end; the process status is the shell's own.
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "ovrin/runtime.h"
#include "ovrin/shell/shell.h"
#include "shell_state.h"
#include "webview_access.h"

using namespace ovrin;
using namespace ovrin::shell;

namespace {

std::string remote_origin;  // http://127.0.0.1:<port>, admitted by the table
// Guards pending_reporters only; result() prints without it.
std::mutex results_mutex;
// Names still to report before finish() starts. "stranger" is taken out by the title handler in
// main(), the others through the "done" command's "who" argument.
std::set<std::string> pending_reporters = {"local", "remote", "stranger"};
// Set by the main window's event handler and read by the worker in finish(), hence atomic.
std::atomic<bool> focus_gained = false;
// Two by two pixels of four bytes each make the 16 bytes; the size given with default_window_icon
// has to match.
constexpr std::uint8_t ICON[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};

// Flushed line by line: stdout into a pipe is block-buffered, and a crash would lose the results
// printed before it.
void result(const std::string& name, bool ok, const std::string& detail) {
    std::printf("RESULT %s %s %s\n", name.c_str(), ok ? "ok" : "FAIL", detail.c_str());
    std::fflush(stdout);
}

// Gives nothing for a file that does not open and for a key with ".." anywhere, so "a..b.html" is
// refused as well. The key is appended to OVRIN_PROBE_PAGES as it is, with no separator added.
std::optional<std::string> read_page(std::string_view key) {
    if (key.find("..") != std::string_view::npos) return std::nullopt;
    std::ifstream in(std::string(OVRIN_PROBE_PAGES) + std::string(key), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each listed command the same two entries, one for local pages and one for pages of
// remote_origin.
std::shared_ptr<AccessTable> probe_table() {
    auto table = std::make_shared<AccessTable>();
    AccessEntry local;
    local.window_patterns = {LabelPattern::compile("main").value(), LabelPattern::compile("probe-*").value()};
    // Copied after the label patterns are set, so that the remote entry admits the same windows
    // and differs by its origin alone.
    AccessEntry remote = local;
    remote.remote = RemotePattern::compile(remote_origin).value();
    // "nope" is admitted although handle() has no branch for it: it covers a command that the
    // table lets through and the handler does not know.
    for (const char* key : {"echo", "bytes_of", "expected_transport", "fail", "emit_event", "slow", "throw_task", "drop_task",
                            "report", "done", "nope", "clear_data_inline", "plugin:window|is_maximized", "plugin:event|listen", "plugin:event|unlisten",
                            "plugin:event|emit", "plugin:app|version", "plugin:app|name",
                            "plugin:tray|new", "plugin:menu|new", "plugin:window|title",
                            "plugin:window|inner_size", "plugin:path|join"}) {
        table->allowed[key] = {local, remote};
    }
    return table;
}

// Takes the App by value and copies it into the task, which may still run after the caller's
// reference is gone. The order matters: the checks need their windows open, so closing everything
// comes last.
void finish(App app) {
    // Every page has reported: the remaining checks run from a worker thread, as tasks do.
    runtime::spawn([app]() mutable {
        auto main = app.get_window("main");
        auto address = main->current_url();
        result("current_url_from_worker", address && address->href() == "ovrin-asset://localhost/local.html",
               address ? address->href() : address.error());
        auto cleared = main->clear_all_browsing_data();
        result("clear_browsing_data_from_worker", cleared.ok(), cleared ? "" : cleared.error());
        bool has_icon = false;
        (void)testing::with_webview(*main, [&](WebKitWebView* view) {
            has_icon = gtk_window_get_icon(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)))) != nullptr;
        });
        result("default_icon_set", has_icon, "");
        result("focus_event_seen", focus_gained.load(), "");

        // The window command's "size": leave fullscreen and maximized, set the inner size, center.
        (void)main->set_fullscreen(false);
        (void)main->unmaximize();
        auto sized = main->set_inner_size(700, 500);
        auto centered = main->center();
        // The new size takes effect some time after the call, so the allocation is polled every 40
        // ms, 50 times at most, or about two seconds. 700 by 500 lies above main's minimum of 480
        // by 360, which therefore does not get in the way.
        int width = 0, height = 0;
        for (int i = 0; i < 50; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            (void)testing::with_webview(*main, [&](WebKitWebView* view) {
                GtkAllocation a;
                gtk_widget_get_allocation(GTK_WIDGET(view), &a);
                width = a.width;
                height = a.height;
            });
            if (width == 700 && height == 500) break;
        }
        result("unmaximize_then_inner_size", sized && centered && width == 700 && height == 500,
               std::to_string(width) + "x" + std::to_string(height));
        auto too_small = main->set_inner_size(0, 10);
        result("inner_size_below_one_fails", !too_small, too_small ? "" : too_small.error());

        auto stranger = app.get_window("stranger");
        auto target = url::Url::parse(remote_origin + "/frame.html");
        auto navigated = stranger->navigate(*target);
        // A successful navigate() does not mean that the page has changed yet, so the address is
        // polled for up to about two seconds. If navigate() fails, the loop is skipped and the
        // check fails with its error.
        bool arrived = false;
        for (int i = 0; i < 100 && navigated && !arrived; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto now = stranger->current_url();
            arrived = now && now->pathname() == "/frame.html";
        }
        result("navigate_then_current_url", arrived, navigated ? "" : navigated.error());

        auto remote = app.get_window("probe-remote");
        if (remote) {
            auto closed = remote->close();
            for (int i = 0; i < 100 && remote->is_alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Both calls on the closed window have to fail, and within one second together: an
            // operation that waits for an answer from a window that is gone would fail this check
            // even if it returned an error in the end.
            const auto start = std::chrono::steady_clock::now();
            auto late = remote->set_title("after close");
            auto address = remote->current_url();
            const auto waited = std::chrono::steady_clock::now() - start;
            result("op_after_close_fails", closed && !late && !address && waited < std::chrono::seconds(1),
                   late ? "no error" : late.error());
        } else {
            result("op_after_close_fails", false, "no remote window");
        }
        // Printed and flushed before the windows close, since closing them can end the shell and
        // the process with it.
        std::printf("PROBE DONE\n");
        std::fflush(stdout);
        for (auto& w : app.windows()) (void)w.close();
    });
}

// Whoever empties the set starts finish(): once "local" and "remote" are out, "stranger" does. The
// outcome is copied out under the lock and acted on after its release. Erasing an unknown name
// changes nothing.
void reporter_done(App& app, const std::string& who) {
    bool all;
    {
        std::lock_guard lock(results_mutex);
        pending_reporters.erase(who);
        all = pending_reporters.empty();
    }
    if (all) finish(app);
}

// Returns true when the command is known, whether it was answered here, rejected or moved into a
// task that answers later; false leaves an unknown command to the caller. The form "return
// r.reject(...), true" rejects and returns in one statement.
bool handle(Request& r) {
    const auto& cmd = r.command();
    if (cmd == "echo") {
        // A raw body is answered with its byte count, JSON arguments with themselves.
        if (r.has_raw_body()) {
            r.resolve(r.raw_body().size());
        } else {
            r.resolve(Json(r.args()));
        }
    } else if (cmd == "bytes_of") {  // the raw body's bytes, as numbers
        if (!r.has_raw_body()) return r.reject("bytes_of takes raw bytes"), true;
        Json out = Json::array();
        // Read as unsigned char, so that the byte 0xFF becomes 255 and not -1.
        for (unsigned char c : r.raw_body()) out.push_back(c);
        r.resolve(std::move(out));
    } else if (cmd == "expected_transport") {
        // Only the exact value "0" gives "none"; an unset variable or any other value gives "fixed
        // function".
        const char* off = std::getenv("OVRIN_PAGE_EXTENSION");
        r.resolve(off && std::string(off) == "0" ? "none" : "fixed function");
    } else if (cmd == "clear_data_inline") {
        // On the main thread: the wait for the data manager must not block the loop.
        auto window = r.window();
        if (!window) return r.reject(window.error()), true;
        r.answer(window->clear_all_browsing_data());
    } else if (cmd == "fail") {
        r.reject("failed on purpose");
    } else if (cmd == "emit_event") {
        r.answer(r.app().emit("probe://ping", Json{{"n", 42}}));
    } else if (cmd == "report") {
        auto name = r.string_arg("name");
        auto detail = r.optional_string_arg("detail");
        if (!name) return r.reject(name.error()), true;
        // A report without "ok" counts as a failure.
        const bool ok = r.args().value("ok", false);
        // The first star unwraps the result of reading the argument, the second the optional text;
        // a failed read or a missing detail becomes "".
        result(*name, ok, detail && *detail ? **detail : "");
        r.resolve(nullptr);
    } else if (cmd == "done") {
        auto who = r.string_arg("who");
        // Resolved before reporter_done(), because the last reporter starts finish(), which closes
        // the windows. A call without "who" is still answered but takes no name out of the set.
        r.resolve(nullptr);
        if (who) reporter_done(r.app(), *who);
    } else if (cmd == "slow") {
        // Answered after its web view is gone: the answer must go nowhere, safely.
        runtime::spawn([request = std::move(r)]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            request.resolve("late");
        });
    } else if (cmd == "throw_task") {
        // The request moves into the closure, so r and cmd, which refers into it, must not be used
        // after this. The task then ends by an exception with the request unanswered.
        runtime::spawn([request = std::move(r)]() mutable { throw std::runtime_error("task threw"); });
    } else if (cmd == "drop_task") {
        // The empty body is intended: the closure owns the request and is destroyed without having
        // resolved or rejected it.
        runtime::spawn([request = std::move(r)]() mutable {});
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Exercises a setup that fails: when build() hands back the callback's error, the process ends
    // with status 1 and needs no page origin.
    if (argc == 2 && std::string(argv[1]) == "--fail-setup") {
        auto shell = Shell::build({}, handle, [](App&) -> Status { return fail("no main window"); });
        if (!shell) return 1;
        (*shell)->run();
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: shell_probe http://127.0.0.1:<port>\n");
        return 2;
    }
    // Has to be set before probe_table() and the setup callback run: the table's remote pattern
    // and the remote windows' addresses are made from it.
    remote_origin = argv[1];

    ShellContext context;
    context.product_name = "Probe";
    context.version = "9.8.7";
    context.identifier = "example.probe";
    context.get_asset = read_page;
    context.access_table = probe_table();
    context.page_api_scripts = {page_api_script()};
    context.extension_dirs = {OVRIN_PROBE_EXTENSION_DIR};
    context.default_window_icon = RgbaImage{ICON, 2, 2};

    // A window that cannot be created ends the setup with an error, which is printed below before
    // the process returns 1. The checks made here only print their result and let the setup go on.
    auto shell = Shell::build(std::move(context), handle, [](App& app) -> Status {
        // Every frame of the test pages gets the key, so that the cross-origin frame's request
        // is refused by its origin alone.
        const std::string key = detail::ShellAccess::state(app)->invoke_key;
        // Injected at document start, so that window.__probeKey exists before the page's own
        // scripts run, in sub-frames too.
        auto add_key_everywhere = [key](WebKitWebView* view) {
            auto* manager = webkit_web_view_get_user_content_manager(view);
            const std::string source = "window.__probeKey = '" + key + "';";
            const detail::UserScriptPtr script(
                webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
            // The manager takes its own reference, so the script may be released when the smart
            // pointer goes out of scope.
            webkit_user_content_manager_add_script(manager, script.get());
        };

        WindowAttributes main;
        main.label = "main";
        main.content = WindowContent::asset("local.html");
        main.title = "probe main";
        main.min_inner_size = std::make_pair(480.0, 360.0);
        // Gives finish() a maximized window to restore before it sets the inner size.
        main.maximized = true;
        main.webrtc = true;
        main.media_streams = true;
        auto w = app.create_window(main);
        if (!w) return fail(w.error());
        (void)w->on_window_event([](const WindowEvent& e) {
            if (e.kind == WindowEvent::Kind::Focused && e.focused) focus_gained = true;
        });
        // The same attributes again, so the label "main" is already taken and the second window
        // must be refused.
        auto duplicate = app.create_window(main);
        result("duplicate_label_fails", !duplicate, duplicate ? "created twice" : duplicate.error());

        WindowAttributes remote;
        // Matches the table's "probe-*" pattern; finish() looks the window up by this exact label.
        remote.label = "probe-remote";
        remote.content = WindowContent::web(remote_origin + "/top.html");
        remote.title = "probe remote";
        auto r = app.create_window(remote);
        if (!r) return fail(r.error());
        (void)testing::with_webview(*r, add_key_everywhere);

        // The media settings reach the web views that ask for them; the others keep WebKit's own.
        auto media = [](WebKitSettings* settings) {
            return std::string(webkit_settings_get_enable_webrtc(settings) ? "webrtc" : "-") + "," +
                   (webkit_settings_get_enable_media_stream(settings) ? "streams" : "-");
        };
        // Stays empty if the web view cannot be reached, which then fails the comparison with
        // "webrtc,streams".
        auto media_of = [&media](const Window& window) {
            std::string seen;
            (void)testing::with_webview(window, [&](WebKitWebView* view) {
                seen = media(webkit_web_view_get_settings(view));
            });
            return seen;
        };
        const std::string asked = media_of(*w), kept = media_of(*r);
        // Reads the defaults from a fresh settings object, so that the check does not depend on
        // what the installed WebKit turns on. The temporary lives until media() has returned its
        // string.
        const std::string webkit_defaults = media(detail::GObjectPtr<WebKitSettings>(webkit_settings_new()).get());
        result("media_settings_where_asked", asked == "webrtc,streams" && kept == webkit_defaults,
               asked + " " + kept + " " + webkit_defaults);

        WindowAttributes stranger;
        // Matches neither "main" nor "probe-*", so its commands are refused although its origin is
        // the admitted one.
        stranger.label = "stranger";
        stranger.content = WindowContent::web(remote_origin + "/stranger.html");
        stranger.title = "stranger";
        auto s = app.create_window(stranger);
        if (!s) return fail(s.error());
        (void)testing::with_webview(*s, [app](WebKitWebView* view) {
            using Notify = void(GObject*, GParamSpec*);
            // This page cannot report through "done", which is refused to it like the rest, so it
            // reports through its title.
            detail::connect<Notify>(view, "notify::title", [app](GObject* object, GParamSpec*) mutable {
                const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(object));
                const std::string t = title ? title : "";
                // Other titles, an unset one included, are ignored. With the prefix the page
                // counts as having reported, and the full text decides whether the check passes.
                if (t.rfind("refused:", 0) != 0) return;
                result("unadmitted_label_refused", t == "refused:Command echo not allowed by ACL", t);
                reporter_done(app, "stranger");
            });
        });
        return {};
    });
    if (!shell) {
        std::fprintf(stderr, "probe: %s\n", shell.error().c_str());
        return 1;
    }
    (*shell)->run();
}
