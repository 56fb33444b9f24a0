// Answers to requests of the shell's custom schemes.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrin::shell::detail {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes `request` with a complete response. Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, const HeaderList& headers);

}  // namespace ovrin::shell::detail
