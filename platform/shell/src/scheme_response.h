// Answers to requests of the shell's custom schemes.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrin::shell::detail {

struct AppState;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes `request` with a complete response. Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, const HeaderList& headers);

using SchemeHandler = void (*)(WebKitURISchemeRequest*, const std::shared_ptr<AppState>&);

// Registers one of the shell's schemes, secure and CORS-enabled. An exception escaping
// `handle` is logged as `failure` and never crosses into WebKit.
void register_shell_scheme(WebKitWebContext* context, std::string_view scheme,
                           std::shared_ptr<AppState> app, SchemeHandler handle, const char* failure);

}  // namespace ovrin::shell::detail
