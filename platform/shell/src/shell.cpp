#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>

#include "asset_protocol.h"
#include "command_channel.h"
#include "invoke_key.h"
#include "page_api_script.h"
#include "shell_state.h"
#include "user_message_channel.h"

namespace ovrin::shell {

using detail::AppState;

namespace {

std::string with_key(std::string_view script, const std::string& key) {
    std::string out(script);
    for (auto pos = out.find(detail::INVOKE_KEY_TOKEN); pos != std::string::npos;
         pos = out.find(detail::INVOKE_KEY_TOKEN, pos + key.size())) {
        out.replace(pos, detail::INVOKE_KEY_TOKEN.size(), key);
    }
    return out;
}

}  // namespace

namespace detail {

void end_process(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Worker threads may still run: no static destructor may race with them.
    _exit(code);
}

}  // namespace detail

Result<std::unique_ptr<Shell>> Shell::build(ShellContext context, CommandHandler handler, SetupHook setup) {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open the display");
    auto key = detail::make_invoke_key();
    if (!key) return fail(key.error());

    auto state = std::make_shared<AppState>();
    state->context = std::move(context);
    state->handler = std::move(handler);
    state->setup = std::move(setup);
    state->invoke_key = std::move(key.value());
    state->main = std::make_unique<detail::MainThread>(g_main_context_default());
    state->loop.reset(g_main_loop_new(g_main_context_default(), FALSE));
    if (const auto& id = state->context.application_id) {
        if (!g_application_id_is_valid(id->c_str())) return fail("invalid GTK application id `" + *id + "`");
        state->application.reset(gtk_application_new(id->c_str(), GApplicationFlags(0)));
        detail::OwnedError error;
        if (!g_application_register(G_APPLICATION(state->application.get()), nullptr, error.out())) {
            return fail("cannot claim the GTK application id `" + *id +
                        "`: " + error.message_or("unknown failure"));
        }
        if (g_application_get_is_remote(G_APPLICATION(state->application.get())))
            return fail("another process holds the GTK application id `" + *id + "`");
    }
    for (auto script : state->context.page_api_scripts)
        state->injected_scripts.push_back(with_key(script, state->invoke_key));

    if (const auto& icon = state->context.default_window_icon;
        icon && icon->pixels && icon->width > 0 && icon->height > 0) {
        // Straight alpha is what GdkPixbuf holds; the pixels are constant data of the program.
        state->default_icon.reset(gdk_pixbuf_new_from_data(icon->pixels, GDK_COLORSPACE_RGB, TRUE, 8,
                                                           static_cast<int>(icon->width),
                                                           static_cast<int>(icon->height),
                                                           static_cast<int>(icon->width * 4), nullptr, nullptr));
    }

    state->web_context = webkit_web_context_get_default();
    detail::register_command_channel(state->web_context, state);
    detail::register_asset_protocol(state->web_context, state);
    detail::register_user_message_channel(state->web_context, state);

    std::unique_ptr<Shell> shell(new Shell());
    shell->state_ = std::move(state);
    return shell;
}

void Shell::run() {
    auto state = state_;
    detail::idle_once(G_PRIORITY_HIGH_IDLE, [app_state = state] {
        App app(app_state);
        Status status;
        try {
            status = app_state->setup ? app_state->setup(app) : Status{};
        } catch (const std::exception& e) {
            status = fail(std::string(e.what()));
        } catch (...) {
            status = fail("unknown failure");
        }
        if (!status) {
            std::fprintf(stderr, "ovrin shell: the setup step failed: %s\n", status.error().c_str());
            detail::end_process(101);
        }
        app_state->setup_done = true;
        bool none;
        {
            std::lock_guard lock(app_state->windows_mutex);
            none = app_state->windows.empty();
        }
        // Every window may have closed while setup ran.
        if (none && app_state->had_window) g_main_loop_quit(app_state->loop.get());
    });

    if (!state->exit_requested) g_main_loop_run(state->loop.get());
    state->main->shut_down();
    detail::end_process(state->exit_code);
}

Shell::~Shell() = default;

}  // namespace ovrin::shell
