// The command channel: requests of the page API over the shell's custom scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "ovrin/shell/access.h"
#include "shell_state.h"

namespace ovrin::shell::detail {

// Registers the channel's scheme on `context` (secure, CORS-enabled).
void register_command_channel(WebKitWebContext* context, const std::shared_ptr<AppState>& app);

// The page context of a request from its Origin header; nothing for a missing or opaque origin.
std::optional<PageContext> page_context_of(std::string_view origin);

// Checks and routes one request that has passed the invoke key: the access check, then
// `load_arguments` (reading the body only for an admitted request), then core modules or the
// application's handler. Answers it exactly once.
void route_request(AppState& app, std::unique_ptr<RequestState> state, const PageContext& page,
                   std::string_view window_label,
                   const std::function<void(RequestState&)>& load_arguments = {});

// Answers through `answer` on the main thread, from whichever thread the request is answered on;
// nothing once the shell is gone.
Responder main_thread_responder(const std::shared_ptr<AppState>& app, std::function<void(bool, std::string)> answer);

// The common entry of both transports once a call is known to come from `page` in `view`: the
// request's record, then `route_request`. Refusals use these texts on both.
void start_request(const std::shared_ptr<AppState>& app, std::string command, WebKitWebView* view,
                   const PageContext& page, Responder respond,
                   const std::function<void(RequestState&)>& load_arguments);
inline constexpr std::string_view NO_PAGE_ORIGIN = "request refused: no page origin";
inline constexpr std::string_view NO_COMMAND_NAME = "request refused: no command name";

// Reads a request body into `state`: raw bytes, or JSON arguments (or the reader's reason).
void parse_arguments(RequestState& state, std::string_view content_type, std::string body);

}  // namespace ovrin::shell::detail
