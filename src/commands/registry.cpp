/*
 * Holds the table of commands that pages can call and takes each call from its name to its answer.
 * dispatch_command finds the entry and calls its handler, an instance of handle for that command's
 * argument type, which applies the caller rule, reads the arguments, runs the command and answers.
 * The entry also says whether this happens on the main thread, a worker or the speech queue. Each
 * argument type supplies read, which builds it from the request, and run, which does the work, so
 * a new command needs such a type and a table row.
 */
#include "commands/registry.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "commands/caller_guard.h"
#include "commands/signin/signin_commands.h"
#include "commands/speech/speech.h"
#include "commands/speech/speech_queue.h"
#include "commands/update/update_commands.h"
#include "commands/update/updater.h"
#include "commands/window/window_commands.h"
#include "ovrin/runtime.h"

namespace ovrin::app {
namespace {

using shell::Json;
using shell::Request;

// Reads the arguments of one command in order into their fields; the first read that fails
// is the answer, and nothing after it is read.
class ArgReader {
public:
    // Keeps only a reference, so a reader must not outlive its request; the read functions use it
    // as a temporary within one expression.
    explicit ArgReader(const Request& request) : request_(request) {}

    // The type of the output field picks the request call: std::string goes through string_arg and
    // the optional types through the optional_ calls. Changing a field's type therefore changes
    // how the page's value is read.
    ArgReader& field(std::string_view key, std::string& out) { return take(out, [&] { return request_.string_arg(key); }); }
    ArgReader& field(std::string_view key, std::optional<std::string>& out) {
        return take(out, [&] { return request_.optional_string_arg(key); });
    }
    ArgReader& field(std::string_view key, std::optional<double>& out) {
        return take(out, [&] { return request_.optional_f64_arg(key); });
    }
    ArgReader& field(std::string_view key, std::optional<float>& out) {
        return take(out, [&] { return request_.optional_f32_arg(key); });
    }
    ArgReader& field(std::string_view key, std::optional<std::uint64_t>& out) {
        return take(out, [&] { return request_.optional_u64_arg(key); });
    }
    // The calling window, for the commands of any admitted page that act on it.
    ArgReader& window(shell::Window& out) { return take(out, [&] { return request_.window(); }); }

    // Called as the last link of a chain that fills the same struct it is given. This works
    // because the chain before .done is evaluated before its argument, so the fields are set by
    // the time std::move(a) moves them into the parameter.
    template <class Args>
    Result<Args> done(Args args) {
        if (error_) return fail(std::move(*error_));
        return args;
    }

private:
    // Stores the value, or keeps the first error and turns the later reads into no-ops. Fields
    // read before the failure stay filled, but done then returns the error instead of the struct.
    template <class T, class Read>
    ArgReader& take(T& out, Read read) {
        if (error_) return *this;
        auto value = read();
        if (value) {
            out = std::move(value.value());
        } else {
            error_ = value.error();
        }
        return *this;
    }

    const Request& request_;
    std::optional<std::string> error_;
};

// ---- window ---------------------------------------------------------------------------------

// The reader of a command that takes no arguments: whatever the page sent is not looked at.
template <class Self>
struct NoArgs {
    // Self is incomplete while its base is being named. That is fine here, since this body is
    // instantiated only when used, after Self is complete.
    static Result<Self> read(const Request&) { return Self{}; }
};

// Serves two table names, ovrin_gate_open and ovrin_gate_show. It can use call.window because both
// entries carry an own-page rule, which makes admit_and_read fill it.
struct GateOpen : NoArgs<GateOpen> {
    Result<Json> run(Call& call) { return ovrin_gate_open(call.window); }
};

// Does no work of its own: the caller rule is the real test, and a page that passes it gets null.
struct AppReady : NoArgs<AppReady> {
    Result<Json> run(Call&) { return Json(nullptr); }
};

struct OpenAppWindow {
    std::string url;
    static Result<OpenAppWindow> read(const Request& r) {
        OpenAppWindow a;
        return ArgReader(r).field("url", a.url).done(std::move(a));
    }
    Result<Json> run(Call&) { return ovrin_open_app_window(url); }
};

// Only the address is a plain field. Size, label and title are handed on as optionals, so an
// absent value is still visible to ovrin_open_window.
struct OpenWindow {
    std::string url;
    std::optional<double> width, height;
    std::optional<std::string> label, title;
    static Result<OpenWindow> read(const Request& r) {
        OpenWindow a;
        return ArgReader(r)
            .field("url", a.url)
            .field("width", a.width)
            .field("height", a.height)
            .field("label", a.label)
            .field("title", a.title)
            .done(std::move(a));
    }
    Result<Json> run(Call& call) {
        return ovrin_open_window(call.request.app(), url, width, height, label, title);
    }
};

struct WindowCtl {
    // Null until read fills it. admit_and_read sets call.window only for entries with an own-page
    // refusal, so this command takes the window as an argument of its own.
    shell::Window window{nullptr};
    std::string op;
    std::optional<double> width, height;
    static Result<WindowCtl> read(const Request& r) {
        WindowCtl a;
        // The window comes first in the chain, so failing to get it is the answer even when op is
        // bad as well.
        return ArgReader(r)
            .window(a.window)
            .field("op", a.op)
            .field("width", a.width)
            .field("height", a.height)
            .done(std::move(a));
    }
    Result<Json> run(Call&) { return ovrin_window_ctl(window, op, width, height); }
};

// ---- speech ---------------------------------------------------------------------------------

struct TtsAvailable : NoArgs<TtsAvailable> {
    Result<Json> run(Call&) { return tts_available(); }
};

struct TtsSpeak {
    std::string text;
    std::optional<std::string> lang;
    std::optional<float> rate;
    static Result<TtsSpeak> read(const Request& r) {
        TtsSpeak a;
        return ArgReader(r).field("text", a.text).field("lang", a.lang).field("rate", a.rate).done(std::move(a));
    }
    Result<Json> run(Call&) { return tts_speak(text, lang, rate); }
};

struct TtsStop : NoArgs<TtsStop> {
    Result<Json> run(Call&) { return tts_stop(); }
};

// ---- update ---------------------------------------------------------------------------------

// The download slot that setup put in the shell's managed state.
Result<std::shared_ptr<UpdateSlot>> update_slot(Call& call) {
    auto slot = call.request.app().state<UpdateSlot>();
    if (!slot) return fail("state not managed: UpdateSlot");
    return slot;
}

// Runs `body` with the slot and the calling page.
template <class Body>
Result<Json> with_update_slot(Call& call, Body body) {
    // This local holds a shared pointer for as long as body runs; body itself gets only a
    // reference and must not keep it.
    auto slot = update_slot(call);
    if (!slot) return fail(slot.error());
    return body(**slot, UpdateCaller{call.request.page().address});
}

struct UpdateBegin {
    std::string filename;
    std::optional<std::uint64_t> total;
    static Result<UpdateBegin> read(const Request& r) {
        UpdateBegin a;
        return ArgReader(r).field("filename", a.filename).field("total", a.total).done(std::move(a));
    }
    Result<Json> run(Call& call) {
        // Capturing by reference is enough, because with_update_slot calls the body before it
        // returns.
        return with_update_slot(call, [&](UpdateSlot& slot, const UpdateCaller& caller) {
            return ovrin_update_begin(slot, caller, filename, total);
        });
    }
};

struct UpdateChunk {
    std::string data;
    static Result<UpdateChunk> read(const Request& r) {
        UpdateChunk a;
        return ArgReader(r).field("data", a.data).done(std::move(a));
    }
    Result<Json> run(Call& call) {
        return with_update_slot(call, [&](UpdateSlot& slot, const UpdateCaller& caller) {
            return ovrin_update_chunk(call.request.app(), slot, caller, data);
        });
    }
};

struct UpdateInstall : NoArgs<UpdateInstall> {
    Result<Json> run(Call& call) {
        return with_update_slot(call, [&](UpdateSlot& slot, const UpdateCaller& caller) {
            return ovrin_update_install(call.request.app(), slot, caller);
        });
    }
};

// ---- sign-in --------------------------------------------------------------------------------

struct SigninMint {
    std::string access;
    static Result<SigninMint> read(const Request& r) {
        SigninMint a;
        return ArgReader(r).field("access", a.access).done(std::move(a));
    }
    Result<Json> run(Call&) { return ovrin_signin_mint(access); }
};

struct SigninShare {
    std::string ticket;
    static Result<SigninShare> read(const Request& r) {
        SigninShare a;
        return ArgReader(r).field("ticket", a.ticket).done(std::move(a));
    }
    Result<Json> run(Call&) { return ovrin_signin_share(ticket); }
};

struct SigninState : NoArgs<SigninState> {
    Result<Json> run(Call&) { return ovrin_signin_state(); }
};

struct SigninForget : NoArgs<SigninForget> {
    Result<Json> run(Call&) { return ovrin_signin_forget(); }
};

struct SigninForgetHere : NoArgs<SigninForgetHere> {
    Result<Json> run(Call& call) { return ovrin_signin_forget_here(call.request.app(), call.window); }
};

// ---- the one path of a call -----------------------------------------------------------------

Status apply_rule(const CallerRule& rule, Call& call) {
    // A null refusal text marks an entry without an own-page rule. Otherwise the text is itself
    // the error the page receives.
    if (rule.own_page_refusal == nullptr) return {};
    if (!admits_own_page(call.window, call.request.page())) return fail(rule.own_page_refusal);
    return {};
}

// The calling window when the rule needs it, the rule, and the arguments (the rule after them
// where the entry says so).
template <class Args>
Result<Args> admit_and_read(const Command& command, Call& call) {
    const CallerRule& rule = command.caller;
    // Looked up only for entries with a rule, so a missing window cannot fail the other commands
    // at this point.
    if (rule.own_page_refusal != nullptr) {
        auto window = call.request.window();
        if (!window) return fail(window.error());
        // Must be set before apply_rule, which judges this window, and before run, where GateOpen
        // and SigninForgetHere use it.
        call.window = *window;
    }
    // Most entries refuse before the page's arguments are looked at. With after_arguments the
    // order turns round: if reading access fails for ovrin_signin_mint, the caller gets that error
    // and not the refusal.
    if (!rule.after_arguments) {
        if (Status admitted = apply_rule(rule, call); !admitted) return fail(admitted.error());
    }
    auto args = Args::read(call.request);
    if (!args) return fail(args.error());
    if (rule.after_arguments) {
        if (Status admitted = apply_rule(rule, call); !admitted) return fail(admitted.error());
    }
    return args;
}

// Does the whole chain on the calling thread. An error from admission or reading is returned like
// any result, so the caller can pass it straight to answer.
template <class Args>
Result<Json> admit_read_run(const Command& command, Request& request) {
    Call call{request};
    auto args = admit_and_read<Args>(command, call);
    if (!args) return fail(args.error());
    return args->run(call);
}

// The request, reply channel included, moved into a job that runs elsewhere.
template <class Body>
std::function<void()> job_owning(Request& request, Body body) {
    // std::function needs a copyable target. The shared pointer makes the captured request
    // copyable whatever Request itself allows, and copies of the job refer to the same request.
    auto owned = std::make_shared<Request>(std::move(request));
    // mutable lets the body change its captures; the speech job needs this to call the non-const
    // run on its arguments.
    return [owned, body = std::move(body)]() mutable { body(*owned); };
}

// Gives the request one answer or rejection on each path. The main thread and worker paths run the
// whole chain in one place. A speech call is admitted and read here, and only its run is queued,
// so a refused call never takes a place in the queue.
template <class Args>
void handle(const Command& command, Request& request) {
    switch (command.runs) {
        case Runs::MainThread:
            request.answer(admit_read_run<Args>(command, request));
            return;
        case Runs::Worker:
            // The entry is captured by reference, which holds because entries live in the constant
            // table for the whole process. The request is moved into the job and must not be used
            // here afterwards. The caller rule is applied when the worker runs, so the window is
            // judged by what it shows then.
            runtime::spawn(job_owning(request, [&command](Request& r) { r.answer(admit_read_run<Args>(command, r)); }));
            return;
        case Runs::SpeechQueue: {
            Call call{request};
            auto args = admit_and_read<Args>(command, call);
            if (!args) {
                // Possible only before job_owning below, which moves the request away.
                request.reject(args.error());
                return;
            }
            // The arguments move into the job because it may run after this function has returned.
            post_speech_job(job_owning(request, [args = std::move(*args)](Request& r) mutable {
                // A fresh Call over the moved request, since the one above was made on the request
                // that has been moved from. admit_and_read does not run on it, so a command on
                // this queue cannot count on call.window being filled.
                Call queued{r};
                r.answer(args.run(queued));
            }));
            return;
        }
    }
}

// &handle<Args> has the same function type for every Args, which lets entries with different
// argument types share one array.
template <class Args>
constexpr Command command(std::string_view name, CallerRule caller, Runs runs) {
    return {name, caller, runs, &handle<Args>};
}

// clang-format off
constexpr std::array COMMANDS = {
    // Window calls from the loop itself: quick, and the own-page rule reads the window there.
    command<AppReady>("ovrin_app_ready", own_page(READY_NOT_OWN_PAGE), Runs::MainThread),
    command<GateOpen>("ovrin_gate_open", own_page(GATE_NOT_OWN_PAGE), Runs::MainThread),
    command<GateOpen>("ovrin_gate_show", own_page(GATE_NOT_OWN_PAGE), Runs::MainThread),
    // Starts a process and waits for nothing.
    command<OpenAppWindow>("ovrin_open_app_window", ADMITTED_PAGE, Runs::MainThread),
    // Several window operations in a row, each handed to the loop and waited for.
    command<OpenWindow>("ovrin_open_window", ADMITTED_PAGE, Runs::Worker),
    command<WindowCtl>("ovrin_window_ctl", ADMITTED_PAGE, Runs::Worker),
    // Run programs and wait for some: never on the loop, and in call order so that a cancel
    // run has ended before the next speaking run starts.
    command<TtsAvailable>("tts_available", ADMITTED_PAGE, Runs::SpeechQueue),
    command<TtsSpeak>("tts_speak", ADMITTED_PAGE, Runs::SpeechQueue),
    command<TtsStop>("tts_stop", ADMITTED_PAGE, Runs::SpeechQueue),
    // One file and one slot: the loop takes the chunks one at a time, in the order they came.
    command<UpdateBegin>("ovrin_update_begin", own_page(UPDATE_NOT_OWN_PAGE), Runs::MainThread),
    command<UpdateChunk>("ovrin_update_chunk", own_page(UPDATE_NOT_OWN_PAGE), Runs::MainThread),
    command<UpdateInstall>("ovrin_update_install", own_page(UPDATE_NOT_OWN_PAGE), Runs::MainThread),
    // Wait for the blocking pool's lock, network and secret-store work.
    command<SigninForget>("ovrin_signin_forget", ADMITTED_PAGE, Runs::Worker),
    command<SigninForgetHere>("ovrin_signin_forget_here", own_page(SIGNIN_NOT_OWN_PAGE), Runs::Worker),
    command<SigninMint>("ovrin_signin_mint", own_page_after_arguments(SIGNIN_NOT_OWN_PAGE), Runs::Worker),
    command<SigninShare>("ovrin_signin_share", own_page_after_arguments(SIGNIN_NOT_OWN_PAGE), Runs::Worker),
    // One read of the shared record, answered on the loop as it always was.
    command<SigninState>("ovrin_signin_state", own_page(SIGNIN_NOT_OWN_PAGE), Runs::MainThread),
};
// clang-format on

constexpr std::array<std::string_view, 3> GRANTED_WITHOUT_HANDLER = {
    "veyd_devtools", "veyd_private_window", "veyd_set_options"};

// Joined at compile time: the table's names in row order, then the names without a handler. The
// size is the sum of both lists, so no slot stays empty. build_context passes the result to the
// application context, so a new row in COMMANDS is granted with no second list to edit.
constexpr auto GRANTED_NAMES = [] {
    std::array<std::string_view, COMMANDS.size() + GRANTED_WITHOUT_HANDLER.size()> names{};
    auto out = names.begin();
    for (const Command& entry : COMMANDS) *out++ = entry.name;
    for (std::string_view name : GRANTED_WITHOUT_HANDLER) *out++ = name;
    return names;
}();

}  // namespace

// The span views a constant array with static storage, so a caller may keep it; the same holds for
// granted_command_names.
std::span<const Command> commands() { return COMMANDS; }

// Names are compared exactly and the first match wins, so a second row with the same name would
// never be reached. The pointer stays valid for the life of the process, which the worker path of
// handle relies on.
const Command* find_command(std::string_view name) {
    auto found = std::find_if(COMMANDS.begin(), COMMANDS.end(),
                              [name](const Command& entry) { return entry.name == name; });
    return found == COMMANDS.end() ? nullptr : &*found;
}

std::span<const std::string_view> granted_command_names() { return GRANTED_NAMES; }

bool dispatch_command(Request& request) {
    const Command* entry = find_command(request.command());
    // False leaves the request untouched for the shell to deal with. The granted names without a
    // handler, such as veyd_devtools, end here too, since no table row carries them.
    if (entry == nullptr) return false;
    entry->handle(*entry, request);
    // True means the command was taken, not that it has been answered: worker and speech jobs may
    // answer later.
    return true;
}

}  // namespace ovrin::app
