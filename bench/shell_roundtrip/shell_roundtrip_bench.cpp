// Round trips from a page: a small command, a 1 MiB string argument and 1 MiB of bytes through
// the shell's command channel (over the page extension unless OVRIN_PAGE_EXTENSION=0), and the
// same calls through bare WebKitGTK script message handlers with reply in the same page: one
// that ignores its message, and one that reads the string into native memory as the shell
// must. The calls alternate block by block, so that all see the same load.
// performance.now() ticks in whole milliseconds inside WebKit, so calls are timed in blocks.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "glib_owners.h"
#include "ovrin/shell/shell.h"
#include "webview_access.h"

using namespace ovrin;
using namespace ovrin::shell;

namespace {

// The page that drives the whole run. Each pair or trio of calls first runs untimed to warm up,
// then in alternating blocks whose calls are awaited one after another. A block's milliseconds
// times 1000 over n give microseconds per call, so one clock tick is 20 us at n = 50 but 500 us at
// n = 2. Percentiles are picked from the sorted block means: with 80 blocks, p50 is the entry at
// index 40. Results are sent only after all timing is over, and 'done' comes last because it ends
// the program.
const std::string PAGE = R"JS(<!doctype html><meta charset=utf-8><script>
const pct = (s, p) => s[Math.min(s.length - 1, Math.floor(s.length * p))];
async function block(call, n) {
  const t0 = performance.now();
  for (let i = 0; i < n; ++i) await call(i);
  return (performance.now() - t0) * 1000 / n;  // microseconds per call
}
// Alternates blocks of each of `calls`; gives the per-call times of each, sorted.
async function sideBySide(calls, blocks, n) {
  const times = calls.map(() => []);
  for (let k = 0; k < blocks; ++k)
    for (let c = 0; c < calls.length; ++c) times[c].push(await block(calls[c], n));
  return times.map((t) => t.sort((x, y) => x - y));
}
const summary = (name, s) => ({ name, p10: pct(s, 0.1), p50: pct(s, 0.5), p90: pct(s, 0.9) });

(async () => {
  const invoke = window.__OVRIN_SHELL__.core.invoke;
  const post = (m) => window.webkit.messageHandlers.bare.postMessage(m);
  const postRead = (m) => window.webkit.messageHandlers.bareread.postMessage(m);
  const shellSmall = (i) => invoke('ping', { i });
  const bareSmall = (i) => post({ i });
  for (let i = 0; i < 300; ++i) { await shellSmall(i); await bareSmall(i); }
  const [s, b] = await sideBySide([shellSmall, bareSmall], 80, 50);

  const big = 'x'.repeat(1 << 20);
  const shellBig = () => invoke('big', { s: big });
  const bareBig = () => post({ s: big });
  const bareReadBig = () => postRead({ s: big });
  for (let i = 0; i < 3; ++i) { await shellBig(); await bareBig(); await bareReadBig(); }
  const [sb, bb, br] = await sideBySide([shellBig, bareBig, bareReadBig], 20, 2);

  const bytes = new Uint8Array(1 << 20).fill(7);
  const shellBytes = () => invoke('bytes', bytes);
  for (let i = 0; i < 3; ++i) await shellBytes();
  const [sy, by] = await sideBySide([shellBytes, bareBig], 20, 2);

  const results = [summary('shell channel, small command', s), summary('bare message handler, small call', b),
                   summary('shell channel, 1 MiB string argument', sb), summary('bare message handler, 1 MiB string', bb),
                   summary('bare handler reading it, 1 MiB string', br),
                   summary('shell channel, 1 MiB bytes', sy), summary('bare handler, 1 MiB string (same run)', by)];
  // Where long texts are better left to the scheme: each size through the page API, and (with
  // the page extension) straight through its native side.
  const native = window.__OVRIN_SHELL_NATIVE__;
  const direct = (args) => new Promise((resolve, reject) => native('big', JSON.stringify(args), resolve, reject));
  for (const kib of [16, 64, 256]) {
    const text = { s: 'x'.repeat(kib << 10) };
    const viaApi = () => invoke('big', text);
    const viaNative = native ? () => direct(text) : viaApi;
    const [a, n] = await sideBySide([viaApi, viaNative], 20, 5);
    results.push(summary(`page API, ${kib} KiB string`, a));
    if (native) results.push(summary(`native side, ${kib} KiB string`, n));
  }
  for (const r of results) await invoke('result', r);
  await invoke('done', {});
})();
</script>)JS";

std::optional<App> the_app;

// Answers null without looking at the message, which makes it the floor for a round trip. The
// page's postMessage promise settles with this reply, so a path without one would leave the page
// waiting in its block. TRUE tells WebKit that the message is handled.
gboolean on_bare_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    const detail::GObjectPtr<JSCValue> answer(jsc_value_new_null(jsc_value_get_context(message)));
    webkit_script_message_reply_return_value(reply, answer.get());
    return TRUE;
}

// As the shell must: the string argument copied out into native memory; answers its length.
gboolean on_bare_read_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer) {
    // The page passes { s: big }, so the text is fetched as a property of the message object.
    // jsc_value_to_string then makes a newly allocated UTF-8 copy, which is the cost this handler
    // is there to show.
    const detail::GObjectPtr<JSCValue> s(jsc_value_object_get_property(message, "s"));
    const detail::CharsPtr text(s ? jsc_value_to_string(s.get()) : nullptr);
    // The length is that of the native copy: 1048576 for the page's 1 MiB of 'x'. Without a copy
    // the answer is 0, so the page still gets its reply.
    const detail::GObjectPtr<JSCValue> answer(
        jsc_value_new_number(jsc_value_get_context(message), text ? static_cast<double>(std::strlen(text.get())) : 0));
    webkit_script_message_reply_return_value(reply, answer.get());
    return TRUE;
}

// Handles the page's commands on the shell side. True means that the request was answered here, by
// resolve or by reject; false means that the name is unknown and nothing was answered. A new
// command needs a branch here and its name in the access table that main builds.
bool handle(Request& r) {
    const auto& cmd = r.command();
    if (cmd == "ping") {
        r.resolve(nullptr);
    } else if (cmd == "big") {
        auto s = r.string_arg("s");
        // The comma operator rejects first and then returns true, since a refused argument still
        // counts as an answered request.
        if (!s) return r.reject(s.error()), true;
        r.resolve(s->size());
    } else if (cmd == "bytes") {
        // The page sends a Uint8Array for this command; a call with ordinary arguments is
        // rejected, so that the figure cannot come from the wrong path by mistake.
        if (!r.has_raw_body()) return r.reject("bytes takes raw bytes"), true;
        r.resolve(r.raw_body().size());
    } else if (cmd == "result") {
        // Missing fields fall back to an empty name or 0.0. The column of 38 holds the longest
        // name the page sends, which has 37 characters.
        const auto& a = r.args();
        std::printf("%-38s p50 %8.1f us   (p10 %8.1f, p90 %8.1f)\n", a.value("name", "").c_str(),
                    a.value("p50", 0.0), a.value("p10", 0.0), a.value("p90", 0.0));
        // Flushed line by line, so that results show up as they arrive even when stdout is a pipe.
        std::fflush(stdout);
        r.resolve(nullptr);
    } else if (cmd == "done") {
        // Answered before the exit is requested, as the page awaits this call too.
        r.resolve(nullptr);
        (void)r.app().exit(0);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main() {
    auto table = std::make_shared<AccessTable>();
    // One entry serves all five commands. Its pattern has to match the label given to the window
    // below, and no remote pattern is set, as the page is the program's own asset.
    AccessEntry local;
    local.window_patterns = {LabelPattern::compile("bench").value()};
    for (const char* key : {"ping", "big", "bytes", "result", "done"}) table->allowed[key] = {local};

    ShellContext context;
    context.product_name = "bench";
    context.version = "1";
    context.identifier = "example.bench";
    context.access_table = table;
    context.page_api_scripts = {page_api_script()};
    context.extension_dirs = {OVRIN_BENCH_EXTENSION_DIR};
    // The window is opened with "bench.html", while the key compared here starts with a slash.
    // Every other key gets nullopt, so this one page is all that the program serves.
    context.get_asset = [](std::string_view key) -> std::optional<std::string> {
        if (key == "/bench.html") return PAGE;
        return std::nullopt;
    };
    // The setup step creates the window and then adds the two bare handlers to it. The context is
    // moved into the shell and must not be used after this call.
    auto shell = Shell::build(std::move(context), handle, [](App& app) -> Status {
        the_app = app;
        WindowAttributes a;
        a.label = "bench";
        a.content = WindowContent::asset("bench.html");
        a.title = "bench";
        auto w = app.create_window(std::move(a));
        if (!w) return fail(w.error());
        // The bare handler lives in the same page; registered before the first load commits.
        return testing::with_webview(*w, [](WebKitWebView* view) {
            // Registering a name makes window.webkit.messageHandlers.<name> available to the page.
            // The same name follows "::" in the signal, so that each callback gets only its own
            // messages; name, signal detail and page script have to change together.
            WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
            webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", nullptr);
            g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(on_bare_message), nullptr);
            webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bareread", nullptr);
            g_signal_connect(manager, "script-message-with-reply-received::bareread",
                             G_CALLBACK(on_bare_read_message), nullptr);
        });
    });
    if (!shell) {
        std::fprintf(stderr, "bench: %s\n", shell.error().c_str());
        return 1;
    }
    (*shell)->run();
}
