// The command channel: requests of the page API over the shell's custom scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "ovrin/shell/access.h"
#include "shell_state.h"

namespace ovrin::shell::detail {

// The largest request body the channel reads (raw bytes or JSON text), well above the
// updater's 1 MiB chunks; a larger one is refused with BODY_TOO_LARGE before it is read.
inline constexpr std::size_t MAX_REQUEST_BODY = std::size_t{32} << 20;
inline constexpr std::string_view BODY_TOO_LARGE = "request refused: the request body is over 32 MiB";

// Registers the channel's scheme on `context` (secure, CORS-enabled).
void register_command_channel(WebKitWebContext* context, const std::shared_ptr<AppState>& app);

// The page context of a request from its Origin header; nothing for a missing or opaque origin.
std::optional<PageContext> page_context_of(std::string_view origin);

// Checks and routes one request that has passed the invoke key: the access check, then
// `load_arguments` (reading the body only for an admitted request; its failure is the answer),
// then core modules or the application's handler. Answers it exactly once.
void route_request(AppState& app, std::unique_ptr<RequestState> state, const PageContext& page,
                   std::string_view window_label,
                   const std::function<Status(RequestState&)>& load_arguments = {});

// Answers through `answer` on the main thread, from whichever thread the request is answered on;
// nothing once the shell is gone.
Responder main_thread_responder(const std::shared_ptr<AppState>& app, std::function<void(bool, std::string)> answer);

// The common entry of both transports for a call from the page of `origin` in `view`: the
// request's record, then `route_request`. A call without a command name, or from a page whose
// origin gives no page context (an opaque one), is refused here with the same texts on both.
void start_request(const std::shared_ptr<AppState>& app, std::string command, std::string_view origin,
                   WebKitWebView* view, Responder respond,
                   const std::function<Status(RequestState&)>& load_arguments);
inline constexpr std::string_view NO_COMMAND_NAME = "request refused: no command name";

// Reads a request body into `state`: raw bytes, or JSON arguments (or the reader's reason).
void parse_arguments(RequestState& state, std::string_view content_type, std::string body);

}  // namespace ovrin::shell::detail
