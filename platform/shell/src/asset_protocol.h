// The asset protocol: the context's embedded files at the shell's own asset address.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>

#include "shell_state.h"

namespace ovrin::shell::detail {

void register_asset_protocol(WebKitWebContext* context, const std::shared_ptr<AppState>& app);

// The Content-Type of an asset, by the extension of its key.
std::string_view content_type_for(std::string_view key);

// The address of an asset path such as "index.html".
std::string asset_address(std::string_view path);

}  // namespace ovrin::shell::detail
