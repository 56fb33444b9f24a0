// The application's commands, one entry each: its name, who may call it, where it runs, and
// (through its argument struct) how its arguments are read and what its body does. The
// dispatcher finds the entry, hands the request to the entry's thread and applies its caller
// rule there, once.
#pragma once

#include <span>
#include <string_view>

#include "ovrin/shell/shell.h"

namespace ovrin::app {

// Where a command's body runs.
enum class Runs {
    MainThread,  // on the event loop, answered before the next request is taken
    Worker,      // a task on the worker pool; the rule and the arguments are judged there too
    // The speech queue (the blocking pool, one job after another in call order). The rule and
    // the arguments are judged at once on the calling thread, so a bad call never waits behind
    // the queue; only the body is queued.
    SpeechQueue,
};

// Who may call a command, beyond the access check every request has passed already.
struct CallerRule {
    // Null: any page the access check admitted. Otherwise only the application's own page,
    // judged by the page that sent the call and the window that shows it; others get this text.
    const char* own_page_refusal = nullptr;
    // The arguments are read before the rule is applied, so that a bad argument is answered
    // first even from another page (the order these commands have always answered in).
    bool after_arguments = false;
};

inline constexpr CallerRule ADMITTED_PAGE{};
constexpr CallerRule own_page(const char* refusal) { return {refusal, false}; }
constexpr CallerRule own_page_after_arguments(const char* refusal) { return {refusal, true}; }

// What a command's body gets: the request, and for an own-page command the window that passed
// the rule (a null window otherwise).
struct Call {
    shell::Request& request;
    shell::Window window{nullptr};
};

struct Command {
    std::string_view name;
    CallerRule caller;
    Runs runs;
    // Judges the caller, reads the arguments and runs the body on the entry's thread, then
    // answers: the one path every command takes, made for the command's argument struct.
    void (*handle)(const Command& command, shell::Request& request);
};

// Every command with a handler, in the order the permission catalogue lists them.
std::span<const Command> commands();
const Command* find_command(std::string_view name);

// The names the application's permission manifest grants: every command's, then the three
// that are granted with no handler (a call of one gets the shell's command-not-found answer).
std::span<const std::string_view> granted_command_names();

// True when the name is one of the application's handled commands; the request is then
// answered (now, or later from its thread). False leaves it to the shell's command-not-found.
bool dispatch_command(shell::Request& request);

}  // namespace ovrin::app
