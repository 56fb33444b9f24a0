// The compiled-in application configuration and the package information formed from it. The
// program has no configuration file; every value here is fixed when it is built.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ovrin/context/semantic_version.h"
#include "ovrin/result.h"

namespace ovrin::context {

struct AppConfig {
    // The six settings the application sets itself.
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string frontend_dist;  // relative to the build folder
    std::vector<std::string> bundle_icons;
    bool with_global_page_api = false;

    // The shell's defaults that the program's behaviour rests on.
    bool use_gtk_application_id = false;  // every start is its own process
    std::vector<std::string> windows;     // none: the setup step makes window "main"
    std::optional<std::string> content_security_policy;
    std::optional<std::string> tray_icon;
    std::map<std::string, std::string> plugin_settings;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

AppConfig app_config();
// Fails only if the configured version text is not a semantic version.
Result<PackageInfo> package_info(const AppConfig& config);

}  // namespace ovrin::context
