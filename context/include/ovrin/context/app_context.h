// The application context: everything the window shell is built from, assembled once at start
// on the start-up thread and read-only afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ovrin/context/app_config.h"
#include "ovrin/context/assets.h"
#include "ovrin/result.h"
#include "ovrin/shell/access.h"
#include "ovrin/shell/manifest.h"
#include "ovrin/shell/shell.h"

namespace ovrin::context {

struct AppContext {
    AppConfig config;
    AssetTable assets;
    std::optional<shell::RgbaImage> default_window_icon;
    PackageInfo package_info;
    shell::PermissionCatalogue permission_catalogue;
    // Shared with the shell as it is: the table never changes after the build.
    std::shared_ptr<const shell::AccessTable> access_table;
    std::optional<std::vector<std::string_view>> page_api_scripts;
};

// Builds the context from the embedded asset table. Nothing in it depends on the command line,
// the environment or the user's files, so every start builds the same context.
Result<AppContext> app_context(AssetTable assets);
// The same from a given configuration, of which the shell reads two switches: the global page
// API (the page API script goes into every window) and the GTK application id.
Result<AppContext> app_context(AssetTable assets, AppConfig config);

// What the shell is built from: name, version, identifier, asset lookup, icon, the shared
// access table and the page API scripts.
shell::ShellContext shell_context(const AppContext& context);

}  // namespace ovrin::context
