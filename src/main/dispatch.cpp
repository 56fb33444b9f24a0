#include "main/dispatch.h"

#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "main/caller_guard.h"
#include "main/speech.h"
#include "main/speech_queue.h"
#include "main/update_commands.h"
#include "main/updater.h"
#include "main/window_commands.h"
#include "ovrin/runtime.h"
#include "signin/signin_commands.h"

namespace ovrin::app {
namespace {

using shell::Json;
using shell::Request;

template <class T>
void answer(Request& request, const Result<T>& result) {
    if (result.ok()) {
        request.resolve(Json(result.value()));
    } else {
        request.reject(result.error());
    }
}

// Takes one input into `out`; on failure answers the request with the error and says so.
template <class T>
bool take(Request& request, Result<T> input, T& out) {
    if (!input.ok()) {
        request.reject(input.error());
        return false;
    }
    out = std::move(input.value());
    return true;
}

// The commands of the application's own page also judge the page that sent the request, not
// only the page that the window shows by the time the command runs: a page may have navigated
// since, and its calls must not borrow the next page's standing.
bool take_own_page(Request& request, shell::Window& window, const char* refusal) {
    if (sent_by_own_page(window, request.page())) return true;
    request.reject(refusal);
    return false;
}

bool take_slot(Request& request, std::shared_ptr<UpdateSlot>& slot) {
    slot = request.app().state<UpdateSlot>();
    if (!slot) request.reject("state not managed: UpdateSlot");
    return slot != nullptr;
}

// The update commands feed and start a program that the shell runs: only the application's own
// page may call them, judged like the other own-page commands by the sending page and the window.
bool take_update_caller(Request& request, UpdateCaller& caller) {
    shell::Window window{nullptr};
    if (!take(request, request.window(), window)) return false;
    caller = update_caller(window, request.page());
    if (!caller.own_page) request.reject(UPDATE_NOT_OWN_PAGE);
    return caller.own_page;
}

// The request, reply channel included, moved into a job that runs elsewhere.
std::function<void()> job_owning(Request& request, std::function<void(Request&)> body) {
    auto owned = std::make_shared<Request>(std::move(request));
    return [owned, body = std::move(body)] { body(*owned); };
}

// A task on the worker pool.
void spawn_task(Request& request, std::function<void(Request&)> body) {
    runtime::spawn(job_owning(request, std::move(body)));
}

// A speech job: off the main thread, in the order the calls came.
void speech_job(Request& request, std::function<void(Request&)> body) {
    post_speech_job(job_owning(request, std::move(body)));
}

using Command = std::function<void(Request&)>;

const std::map<std::string_view, Command>& commands() {
    static const std::map<std::string_view, Command> table = {
        {"tts_available",
         [](Request& request) {
             speech_job(request, [](Request& r) { answer(r, tts_available()); });
         }},
        {"tts_speak",
         [](Request& request) {
             std::string text;
             std::optional<std::string> lang;
             std::optional<float> rate;
             if (take(request, request.string_arg("text"), text) &&
                 take(request, request.optional_string_arg("lang"), lang) &&
                 take(request, request.optional_f32_arg("rate"), rate)) {
                 speech_job(request, [text = std::move(text), lang = std::move(lang), rate](
                                         Request& r) { answer(r, tts_speak(text, lang, rate)); });
             }
         }},
        {"tts_stop",
         [](Request& request) { speech_job(request, [](Request& r) { answer(r, tts_stop()); }); }},
        {"ovrin_gate_open",
         [](Request& r) {
             shell::Window window{nullptr};
             if (take(r, r.window(), window) && take_own_page(r, window, GATE_NOT_OWN_PAGE))
                 answer(r, ovrin_gate_open(window));
         }},
        {"ovrin_gate_show",
         [](Request& r) {
             shell::Window window{nullptr};
             if (take(r, r.window(), window) && take_own_page(r, window, GATE_NOT_OWN_PAGE))
                 answer(r, ovrin_gate_open(window));
         }},
        {"ovrin_app_ready",
         [](Request& r) {
             shell::Window window{nullptr};
             if (take(r, r.window(), window) && take_own_page(r, window, READY_NOT_OWN_PAGE))
                 answer(r, ovrin_app_ready(window));
         }},
        {"ovrin_open_app_window",
         [](Request& r) {
             std::string url;
             if (take(r, r.string_arg("url"), url)) answer(r, ovrin_open_app_window(url));
         }},
        {"ovrin_window_ctl",
         [](Request& request) {
             spawn_task(request, [](Request& r) {
                 shell::Window window{nullptr};
                 std::string op;
                 std::optional<double> width, height;
                 if (take(r, r.window(), window) && take(r, r.string_arg("op"), op) &&
                     take(r, r.optional_f64_arg("width"), width) &&
                     take(r, r.optional_f64_arg("height"), height)) {
                     answer(r, ovrin_window_ctl(window, op, width, height));
                 }
             });
         }},
        {"ovrin_open_window",
         [](Request& request) {
             spawn_task(request, [](Request& r) {
                 std::string url;
                 std::optional<double> width, height;
                 std::optional<std::string> label, title;
                 if (take(r, r.string_arg("url"), url) &&
                     take(r, r.optional_f64_arg("width"), width) &&
                     take(r, r.optional_f64_arg("height"), height) &&
                     take(r, r.optional_string_arg("label"), label) &&
                     take(r, r.optional_string_arg("title"), title)) {
                     answer(r, ovrin_open_window(r.app(), url, width, height, label, title));
                 }
             });
         }},
        {"ovrin_update_begin",
         [](Request& r) {
             std::shared_ptr<UpdateSlot> slot;
             UpdateCaller caller;
             std::string filename;
             std::optional<std::uint64_t> total;
             if (take_slot(r, slot) && take_update_caller(r, caller) &&
                 take(r, r.string_arg("filename"), filename) &&
                 take(r, r.optional_u64_arg("total"), total)) {
                 answer(r, ovrin_update_begin(*slot, caller, std::move(filename), total));
             }
         }},
        {"ovrin_update_chunk",
         [](Request& r) {
             std::shared_ptr<UpdateSlot> slot;
             UpdateCaller caller;
             std::string data;
             if (take_slot(r, slot) && take_update_caller(r, caller) &&
                 take(r, r.string_arg("data"), data)) {
                 answer(r, ovrin_update_chunk(r.app(), *slot, caller, data));
             }
         }},
        {"ovrin_update_install",
         [](Request& r) {
             std::shared_ptr<UpdateSlot> slot;
             UpdateCaller caller;
             if (take_slot(r, slot) && take_update_caller(r, caller)) {
                 answer(r, ovrin_update_install(r.app(), *slot, caller));
             }
         }},
        {"ovrin_signin_mint",
         [](Request& request) {
             spawn_task(request, [](Request& r) {
                 shell::Window window{nullptr};
                 std::string access;
                 if (take(r, r.window(), window) && take(r, r.string_arg("access"), access) &&
                     take_own_page(r, window, "no")) {
                     answer(r, ovrin_signin_mint(window, access));
                 }
             });
         }},
        {"ovrin_signin_share",
         [](Request& request) {
             spawn_task(request, [](Request& r) {
                 shell::Window window{nullptr};
                 std::string ticket;
                 if (take(r, r.window(), window) && take(r, r.string_arg("ticket"), ticket) &&
                     take_own_page(r, window, "no")) {
                     answer(r, ovrin_signin_share(window, ticket));
                 }
             });
         }},
        {"ovrin_signin_state",
         [](Request& r) {
             shell::Window window{nullptr};
             if (take(r, r.window(), window) && take_own_page(r, window, "no"))
                 answer(r, ovrin_signin_state(window));
         }},
        {"ovrin_signin_forget",
         [](Request& request) {
             spawn_task(request, [](Request& r) { answer(r, ovrin_signin_forget()); });
         }},
        {"ovrin_signin_forget_here",
         [](Request& request) {
             spawn_task(request, [](Request& r) {
                 shell::Window window{nullptr};
                 if (take(r, r.window(), window) && take_own_page(r, window, "no"))
                     answer(r, ovrin_signin_forget_here(window));
             });
         }},
    };
    return table;
}

}  // namespace

bool dispatch_command(Request& request) {
    const auto& table = commands();
    auto found = table.find(request.command());
    if (found == table.end()) return false;
    found->second(request);
    return true;
}

}  // namespace ovrin::app
