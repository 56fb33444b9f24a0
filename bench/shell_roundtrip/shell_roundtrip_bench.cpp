// Round trips from a page: a small command and a 1 MiB string argument through the shell's
// command channel, then the same small call through a bare script message handler with reply.
// performance.now() ticks in whole milliseconds inside WebKit, so calls are timed in blocks.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "ovrin/shell/shell.h"

using namespace ovrin;
using namespace ovrin::shell;

namespace {

// Times `call` in blocks; gives per-call microseconds of each block, sorted.
constexpr std::string_view TIMING_JS = R"JS(
async function timeBlocks(call, blocks, perBlock) {
  const out = [];
  for (let b = 0; b < blocks; ++b) {
    const t0 = performance.now();
    for (let i = 0; i < perBlock; ++i) await call(i);
    out.push((performance.now() - t0) * 1000 / perBlock);
  }
  return out.sort((a, b) => a - b);
}
const pct = (s, p) => s[Math.min(s.length - 1, Math.floor(s.length * p))];
)JS";

const std::string SHELL_PAGE = std::string("<!doctype html><meta charset=utf-8><script>") + std::string(TIMING_JS) + R"JS(
(async () => {
  const invoke = window.__OVRIN_SHELL__.core.invoke;
  for (let i = 0; i < 300; ++i) await invoke('ping', { i });
  const small = await timeBlocks((i) => invoke('ping', { i }), 60, 50);
  const big = 'x'.repeat(1 << 20);
  for (let i = 0; i < 3; ++i) await invoke('big', { s: big });
  const mib = await timeBlocks(() => invoke('big', { s: big }), 15, 2);
  await invoke('result', { name: 'shell small command', p10: pct(small, 0.1), p50: pct(small, 0.5), p90: pct(small, 0.9) });
  await invoke('result', { name: 'shell 1 MiB string argument', p10: pct(mib, 0.1), p50: pct(mib, 0.5), p90: pct(mib, 0.9) });
  await invoke('bare', {});
})();
</script>)JS";

const std::string BARE_PAGE = std::string("<!doctype html><meta charset=utf-8><script>") + std::string(TIMING_JS) + R"JS(
(async () => {
  const post = (m) => window.webkit.messageHandlers.bench.postMessage(m);
  for (let i = 0; i < 300; ++i) await post({ i });
  const small = await timeBlocks((i) => post({ i }), 60, 50);
  const big = 'x'.repeat(1 << 20);
  for (let i = 0; i < 3; ++i) await post({ s: big });
  const mib = await timeBlocks(() => post({ s: big }), 15, 2);
  await post({ done: true, p10: pct(small, 0.1), p50: pct(small, 0.5), p90: pct(small, 0.9),
               m10: pct(mib, 0.1), m50: pct(mib, 0.5), m90: pct(mib, 0.9) });
})();
</script>)JS";

void print_result(const std::string& name, double p10, double p50, double p90) {
    std::printf("%-36s p50 %8.1f us   (p10 %8.1f, p90 %8.1f)\n", name.c_str(), p50, p10, p90);
    std::fflush(stdout);
}

std::optional<App> the_app;

gboolean on_bare_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* done = jsc_value_object_get_property(message, "done");
    if (jsc_value_to_boolean(done)) {
        auto number = [&](const char* key) {
            JSCValue* v = jsc_value_object_get_property(message, key);
            const double d = jsc_value_to_double(v);
            g_object_unref(v);
            return d;
        };
        print_result("bare message handler, small call", number("p10"), number("p50"), number("p90"));
        print_result("bare message handler, 1 MiB string", number("m10"), number("m50"), number("m90"));
        the_app->exit(0);
    }
    g_object_unref(done);
    JSCValue* answer = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

void open_bare_window() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bench", nullptr);
    g_signal_connect(manager, "script-message-with-reply-received::bench", G_CALLBACK(on_bare_message), nullptr);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
    g_object_unref(manager);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), BARE_PAGE.c_str(), "https://bench.invalid/");
}

bool handle(Request& r) {
    const auto& cmd = r.command();
    if (cmd == "ping") {
        r.resolve(nullptr);
    } else if (cmd == "big") {
        auto s = r.string_arg("s");
        if (!s) return r.reject(s.error()), true;
        r.resolve(s->size());
    } else if (cmd == "result") {
        const auto& a = r.args();
        print_result(a.value("name", ""), a.value("p10", 0.0), a.value("p50", 0.0), a.value("p90", 0.0));
        r.resolve(nullptr);
    } else if (cmd == "bare") {
        r.resolve(nullptr);
        open_bare_window();
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main() {
    auto table = std::make_shared<AccessTable>();
    AccessEntry local;
    local.window_patterns = {LabelPattern::compile("bench").value()};
    for (const char* key : {"ping", "big", "result", "bare"}) table->allowed[key] = {local};

    ShellContext context;
    context.product_name = "bench";
    context.version = "1";
    context.identifier = "example.bench";
    context.access_table = table;
    context.page_api_scripts = {page_api_script()};
    context.get_asset = [](std::string_view key) -> std::optional<std::string> {
        if (key == "/bench.html") return SHELL_PAGE;
        return std::nullopt;
    };
    auto shell = Shell::build(std::move(context), handle, [](App& app) -> Status {
        the_app = app;
        WindowAttributes a;
        a.label = "bench";
        a.content = WindowContent::asset("bench.html");
        a.title = "bench";
        auto w = app.create_window(std::move(a));
        if (!w) return fail(w.error());
        return {};
    });
    if (!shell) {
        std::fprintf(stderr, "bench: %s\n", shell.error().c_str());
        return 1;
    }
    (*shell)->run();
}
