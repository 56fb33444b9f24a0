// Runs the shell as the program builds it from the application context, with windows of
// several labels on the embedded fallback page, and checks what each page's calls get back
// through the real command channel. Prints "RESULT <name> ok|FAIL <detail>" per check and
// "PROBE DONE" at the end.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ovrin/build_settings.h"
#include "ovrin/context/app_context.h"
#include "ovrin/context/permission_catalogue.h"
#include "ovrin/shell/shell.h"
#include "webview_access.h"

using namespace ovrin;
using shell::App;
using shell::Json;

namespace {

// Labels whose windows are expected to have their calls admitted.
const std::vector<std::string> ADMITTED = {"main", "ovrin-battle-", "private-x"};
// Near misses of the admitted labels: another case, a missing final dash, a bare prefix. They show
// that matching is not looser than intended.
const std::vector<std::string> REFUSED = {"ovrin-game", "Main", "private", "ovrin-battle"};

// Every window's page makes the same calls once it has loaded, then signals through its title
// that the probe may read what came back (a refused window cannot answer through a command).
constexpr std::string_view PAGE_SCRIPT = R"JS((function () {
  var calls = ['plugin:app|version', 'plugin:app|name', 'plugin:app|identifier',
               'tts_available', 'ovrin_window_ctl', 'veyd_devtools', 'veyd_private_window',
               'veyd_set_options', 'plugin:window|set_size', 'plugin:window|close',
               'plugin:tray|new', 'ovrin_made_up'];
  var invoke = window.__OVRIN_SHELL__.core.invoke;
  var results = calls.map(function (cmd) {
    return invoke(cmd, {}).then(function (value) { return {cmd: cmd, ok: true, value: value}; },
                                function (error) { return {cmd: cmd, ok: false, error: String(error)}; });
  });
  window.addEventListener('load', function () {
    Promise.all(results).then(function (list) {
      list.push({cmd: 'page', ok: true, value: {
        protocol: location.protocol, path: location.pathname,
        doctype: document.doctype ? document.doctype.name : null,
        empty: document.head.children.length === 0 && document.body.children.length === 0 &&
               document.body.textContent.trim() === ''}});
      window.__probeResults = JSON.stringify(list);
      document.title = 'probe:done';
    });
  });
})();)JS";

// Guards the removals from the pending set as results come in.
std::mutex mutex;
// Labels of the windows that have not reported yet; the probe is finished when it becomes empty.
std::set<std::string> pending;

void result(const std::string& name, bool ok, const std::string& detail) {
    std::printf("RESULT %s %s %s\n", name.c_str(), ok ? "ok" : "FAIL", detail.c_str());
    // Flushed line by line so that results already printed are not lost if the process dies later.
    std::fflush(stdout);
}

// Compared as a whole with the error a page receives, so it has to match the shell's wording
// exactly.
std::string refusal(const std::string& key) {
    return "Command " + key + " not allowed by ACL";
}

// What a call from a window of `label` must get back.
void check(const std::string& label, const Json& entry) {
    const std::string cmd = entry.value("cmd", "");
    const bool ok = entry.value("ok", false);
    // A successful value is compared as JSON text, so an expected string carries its quotes, as in
    // "\"1.0.0\"".
    const std::string got = ok ? entry["value"].dump() : entry.value("error", "");
    const std::string name = label + " " + cmd;
    const bool admitted = std::find(ADMITTED.begin(), ADMITTED.end(), label) != ADMITTED.end();

    // Checked for refused labels too: admission decides about commands, while the page itself must
    // load in every window.
    if (cmd == "page") {
        const Json& page = entry["value"];
        const bool blank = page.value("protocol", "") == std::string(shell::ASSET_SCHEME) + ":" &&
                           page.value("path", "") == "/index.html" &&
                           page.value("doctype", "") == "html" && page.value("empty", false);
        return result(name, blank, page.dump());
    }
    // A refused window gets this answer for all its commands. An admitted one gets it for commands
    // that were not granted and for a made-up name, which is told apart from a granted command
    // without a handler.
    if (!admitted || cmd == "plugin:window|set_size" || cmd == "plugin:window|close" ||
        cmd == "ovrin_made_up") {
        return result(name, !ok && got == refusal(cmd), got);
    }
    if (cmd == "plugin:app|version") return result(name, ok && got == "\"1.0.0\"", got);
    if (cmd == "plugin:app|name") return result(name, ok && got == "\"Ovrin-orbit-pad\"", got);
    if (cmd == "plugin:app|identifier") {
        // Dumped through Json so that the expected text is quoted and escaped in the same way as
        // the received value.
        return result(name, ok && got == Json(std::string(settings::APP_IDENTIFIER)).dump(), got);
    }
    // These pass the permission check but handle() declines them, so the expected answer is "not
    // found" and not a refusal.
    if (cmd.starts_with("veyd_"))
        return result(name, !ok && got == "command " + cmd + " not found", got);
    if (cmd == "plugin:tray|new") {
        // Past the table: the shell's own answer for a module it does not have.
        return result(name, !ok && got != refusal(cmd) && got.find("tray") != std::string::npos,
                      got);
    }
    // What is left are application commands that handle() answers with this text.
    result(name, ok && got == "\"handled " + cmd + "\"", got);
}

void on_results(const std::string& label, const std::string& text, App app) {
    // Parses without throwing: bad text gives a value that is not an array. The "error: ..." text
    // from a failed script evaluation ends up here as well.
    const Json list = Json::parse(text, nullptr, false);
    if (!list.is_array()) return result(label + " results", false, text);
    for (const Json& entry : list) check(label, entry);
    bool all = false;
    {
        std::lock_guard lock(mutex);
        // Requiring that the label was really removed makes a second report from one window count
        // for nothing, so the end is announced once.
        all = pending.erase(label) == 1 && pending.empty();
    }
    if (all) {
        std::printf("PROBE DONE\n");
        std::fflush(stdout);
        // Runs after the lock is released, so closing a window cannot block on it.
        for (auto& window : app.windows()) (void)window.close();
    }
}

// Carries a window's label and the app through the C callbacks' untyped data pointer. The signal
// connection owns one, and each script evaluation owns a copy.
struct Watch {
    std::string label;
    App app;
};

void on_title(GObject* object, GParamSpec*, gpointer data) {
    auto* view = WEBKIT_WEB_VIEW(object);
    const char* title = webkit_web_view_get_title(view);
    // Runs on every title change, so titles other than the page's final signal are passed over.
    if (title == nullptr || std::string_view(title) != "probe:done") return;
    webkit_web_view_evaluate_javascript(
        view, "window.__probeResults", -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            // Takes over the copy made for this evaluation, so it is freed however the callback
            // ends. The connection's own Watch may be gone by then if the view was destroyed in
            // the meantime.
            std::unique_ptr<Watch> watch(static_cast<Watch*>(data));
            GError* error = nullptr;
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
            std::string text = error ? std::string("error: ") + error->message : "";
            if (error) g_error_free(error);
            if (value) {
                // The returned string belongs to the caller and is released with g_free,
                // separately from the value it came from.
                char* chars = jsc_value_to_string(value);
                text = chars ? chars : "";
                g_free(chars);
                g_object_unref(value);
            }
            on_results(watch->label, text, watch->app);
        },
        new Watch(*static_cast<Watch*>(data)));
}

// Answers every application command that has a handler; the three without one stay unhandled.
bool handle(shell::Request& request) {
    const std::string& cmd = request.command();
    // Has to come before the loop, which would answer these names if the command list contains
    // them.
    if (cmd.starts_with("veyd_")) return false;
    for (std::string_view known : context::app_commands()) {
        if (cmd == known) {
            request.resolve("handled " + cmd);
            return true;
        }
    }
    return false;
}

}  // namespace

int main() {
    auto built = context::app_context(context::embedded_assets());
    if (!built) {
        // Start-up errors go to stderr, which keeps stdout for the result lines.
        std::fprintf(stderr, "probe: %s\n", built.error().c_str());
        return 1;
    }
    auto shell =
        shell::Shell::build(context::shell_context(*built), handle, [](App& app) -> Status {
            std::vector<std::string> labels = ADMITTED;
            labels.insert(labels.end(), REFUSED.begin(), REFUSED.end());
            // Filled with all labels before the first window exists, so an early report cannot
            // empty the set and end the probe too soon.
            pending.insert(labels.begin(), labels.end());
            for (const std::string& label : labels) {
                shell::WindowAttributes attributes;
                attributes.label = label;
                attributes.title = label;
                attributes.width = 320;
                attributes.height = 240;
                attributes.content = shell::WindowContent::asset("index.html");
                attributes.init_scripts = {std::string(PAGE_SCRIPT)};
                auto window = app.create_window(attributes);
                // One window that cannot be created ends the set-up with its error, since a
                // partial set of windows could never complete the pending list.
                if (!window) return fail(window.error());
                (void)shell::testing::with_webview(*window, [label, app](WebKitWebView* view) {
                    // The destroy callback ties the Watch to the signal connection: it is deleted
                    // when the handler is disconnected or the view goes away.
                    g_signal_connect_data(
                        view, "notify::title", G_CALLBACK(on_title), new Watch{label, app},
                        [](gpointer data, GClosure*) { delete static_cast<Watch*>(data); },
                        GConnectFlags(0));
                });
            }
            return {};
        });
    if (!shell) {
        std::fprintf(stderr, "probe: %s\n", shell.error().c_str());
        return 1;
    }
    (*shell)->run();
}
