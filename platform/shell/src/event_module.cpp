// The event module: page listeners and events sent by pages.
#include <numeric>

#include "core_modules.h"
#include "error_text.h"
#include "shell_state.h"

namespace ovrin::shell::detail {
namespace {

// Each listener is kept until its document goes, so what one document may register is bounded:
// event names are short identifiers, and no real page needs anywhere near this many listeners.
constexpr std::size_t MAX_EVENT_NAME_BYTES = 256;
// Counted over all event names together, not for each name.
constexpr int MAX_DOCUMENT_LISTENERS = 1024;

// Reads and checks the `event` argument for the commands below. Length is tested before
// characters, and either error shows the name through error_echo.
Result<std::string> event_arg(Request& r) {
    auto name = r.string_arg("event");
    if (!name) return name;
    if (name->size() > MAX_EVENT_NAME_BYTES)
        return fail("invalid event name `" + error_echo(*name) + "`: longer than " +
                    std::to_string(MAX_EVENT_NAME_BYTES) + " bytes");
    if (!is_valid_event_name(*name))
        return fail("invalid event name `" + error_echo(*name) + "`: only letters, digits, '-', '/', ':' and '_'");
    return name;
}

// A copy of the `payload` argument, or null when the arguments are no object or lack the key: a
// missing payload is no error.
Json payload_of(const Request& r) {
    const Args& args = r.args();
    if (!args.is_object()) return nullptr;
    auto it = args.find("payload");
    return it == args.end() ? Json(nullptr) : Json(*it);
}

// Counts the page's listeners per event, so that events go only to pages that listen.
Status window_listeners_add(Request& r, const std::string& event, int delta) {
    auto window = r.window();
    if (!window) return fail(window.error());
    auto& state = *ShellAccess::state(*window);
    // Only additions are bounded, so a document at its limit can still remove listeners. With 1023
    // held one more is accepted; with 1024 held it is refused and the counts stay as they were.
    if (delta > 0) {
        const int held = std::accumulate(state.page_listeners.begin(), state.page_listeners.end(), 0,
                                         [](int sum, const auto& entry) { return sum + entry.second; });
        if (held + delta > MAX_DOCUMENT_LISTENERS)
            return fail("too many event listeners in this document: at most " +
                        std::to_string(MAX_DOCUMENT_LISTENERS));
    }
    // A new name starts at 0. A removal for a name without an entry goes to -1 and is erased at
    // once, so no entry is left at zero or below. `count` dangles after the erase and must not be
    // used there.
    int& count = state.page_listeners[event];
    count += delta;
    if (count <= 0) state.page_listeners.erase(event);
    return {};
}

}  // namespace

// The table is built on the first call and then shared. The handlers capture nothing: listener
// counts live in the window's state.
const CoreCommandTable& event_module_commands() {
    static const CoreCommandTable table{
        {"listen",
         [](Request& r) {
             auto event = event_arg(r);
             if (!event) return r.reject(event.error());
             auto handler = r.optional_u64_arg("handler");
             if (!handler) return r.reject(handler.error());
             // The outer result fails on a bad value; the inner optional is empty when no id came,
             // and `listen` needs one for its answer.
             if (!*handler) return r.reject("invalid args `handler` for command `listen`: missing required key");
             auto status = window_listeners_add(r, *event, 1);
             if (!status) return r.reject(status.error());
             // The answer is the handler id that the page sent; no other id is made here.
             r.resolve(**handler);
         }},
        {"unlisten",
         [](Request& r) {
             auto event = event_arg(r);
             if (!event) return r.reject(event.error());
             auto id = r.optional_u64_arg("eventId");
             // Counts are kept by event name, so the id is checked but finds no entry by itself.
             if (!id) return r.reject(id.error());
             (void)window_listeners_add(r, *event, -1);
             r.resolve(nullptr);
         }},
        {"emit",
         [](Request& r) {
             auto event = event_arg(r);
             if (!event) return r.reject(event.error());
             r.answer(r.app().emit(*event, payload_of(r)));
         }},
        {"emit_to",
         [](Request& r) {
             auto event = event_arg(r);
             if (!event) return r.reject(event.error());
             // The target is a label, or an object with one.
             std::string label;
             // `args` is const, and nlohmann's const operator[] must not be given a missing key,
             // hence the is_object and contains tests first.
             const Args& args = r.args();
             const Args* target = args.is_object() && args.contains("target") ? &args["target"] : nullptr;
             if (target && target->is_string()) {
                 label = target->get<std::string>();
             } else if (target && target->is_object() && target->contains("label") && (*target)["label"].is_string()) {
                 // Both "main" and {"label": "main"} give the label `main`; other fields of the
                 // object are ignored.
                 label = (*target)["label"].get<std::string>();
             } else {
                 return r.reject("invalid args `target` for command `emit_to`: expected a label");
             }
             r.answer(r.app().emit_to(label, *event, payload_of(r)));
         }},
    };
    return table;
}

}  // namespace ovrin::shell::detail
