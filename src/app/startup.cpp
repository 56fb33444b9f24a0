/*
 * Carries the process from its arguments to the running window shell. shell_main looks for a
 * command-line mode first, then settles the environment, start address and title, builds the
 * application context and gives all of it to the shell. The shell calls back twice over:
 * dispatch_command for the requests of pages, and setup_app to make the window. Failures of the
 * thread, the context or the shell end in fail_start.
 */
#include "app/startup.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "app/cli_modes.h"
#include "app/fail_start.h"
#include "app/locale_env.h"
#include "app/setup.h"
#include "commands/caller_guard.h"
#include "commands/registry.h"
#include "ovrin/build_settings.h"
#include "ovrin/context/app_context.h"
#include "ovrin/shell/shell.h"
#include "ovrin/url.h"

namespace ovrin::app {
namespace {

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

// Shared by two threads without a lock: build_context fills assets, the new thread moves them out
// and sets result, and the join orders those accesses. It lives on the starter's stack, so the
// join must come before that function returns.
struct ContextBuild {
    context::AssetTable assets;
    std::optional<context::AppContext> result;
};

void* build_context_on_thread(void* raw) {
    auto* build = static_cast<ContextBuild*>(raw);
    // An exception leaving a thread's start function would end the process with no message of
    // ours, so it becomes an empty result, which build_context reports.
    try {
        auto built = context::app_context(std::move(build->assets), granted_command_names());
        if (built.ok()) build->result.emplace(std::move(built.value()));
    } catch (const std::exception&) {
        build->result.reset();
    }
    return nullptr;
}

// Builds the context on a thread with an 8 MiB stack and joins it at once.
context::AppContext build_context() {
    ContextBuild build{context::embedded_assets(), std::nullopt};
    pthread_attr_t attributes;
    pthread_t thread;
    // Evaluated left to right and stopped at the first failure, so the thread is created only once
    // the stack size is set.
    if (pthread_attr_init(&attributes) != 0 ||
        pthread_attr_setstacksize(&attributes, CONTEXT_THREAD_STACK) != 0 ||
        pthread_create(&thread, &attributes, build_context_on_thread, &build) != 0) {
        fail_start("unable to create thread with 8MiB stack");
    }
    pthread_attr_destroy(&attributes);
    pthread_join(thread, nullptr);
    if (!build.result) fail_start("error: the generated application context failed during creation");
    return std::move(*build.result);
}

}  // namespace

CliMode scan_cli_mode(const std::vector<std::string>& args) {
    auto has = [&](std::string_view flag) {
        return std::find(args.begin(), args.end(), flag) != args.end();
    };
    if (has("--ovrin-signin-state")) return CliMode::SigninState;
    if (has("--ovrin-signout")) return CliMode::SignOut;
    return CliMode::None;
}

std::string choose_start_url(const std::vector<std::string>& args) {
    const std::string panel_text(settings::PANEL_ADDRESS);
    // args[0] is the program name, so fewer than two entries means no address was given. Entries
    // after args[1] are not read.
    if (args.size() < 2) return panel_text;
    auto argument = url::Url::parse(args[1]);
    auto panel = panel_address();
    if (argument && panel && is_on_panel_host(*argument, *panel)) return args[1];
    return panel_text;
}

void set_env_flag(const char* name) { setenv(name, "1", 1); }

void apply_webview_env_defaults() {
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        // getenv gives null only for an absent name, so values of "0" and "" both count as set and
        // are kept.
        if (std::getenv(name) == nullptr) set_env_flag(name);
    }
}

void shell_main(std::vector<std::string> args) {
    switch (scan_cli_mode(args)) {
        case CliMode::SigninState: cli_signin_state();
        case CliMode::SignOut: cli_sign_out();
        case CliMode::None: break;
    }

    // setenv can race with getenv in other threads, so this comes before the context thread starts
    // and the shell is built.
    apply_webview_env_defaults();
    std::string start_url = choose_start_url(args);
    std::string title = title_for_locale();
    args.clear();

    // The shell reads the context for the life of the process, so it is never freed.
    static const context::AppContext app_context = build_context();

    auto shell = shell::Shell::build(
        context::shell_context(app_context),
        [](shell::Request& request) { return dispatch_command(request); },
        [data = SetupData{std::move(title), std::move(start_url)}](shell::App& app) mutable {
            // Moves the strings out of the capture, which fits a callback that runs once; a second
            // run would find them moved from.
            return setup_app(app, std::move(data));
        });
    if (!shell.ok()) fail_start("error while running ovrin desktop shell: " + shell.error());
    // shell_main is declared [[noreturn]], so this call must not come back.
    shell.value()->run();
}

}  // namespace ovrin::app
