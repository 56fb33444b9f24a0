/*
 * Fills the configuration from build-time constants and forms the package information from it.
 * Only the second step can fail, because it parses the version text.
 */
#include "ovrin/context/app_config.h"

#include "ovrin/build_settings.h"
#include "ovrin/context/product.h"

namespace ovrin::context {

AppConfig app_config() {
    // Fields not assigned below keep the defaults declared in the struct, such as no windows and
    // no GTK application id.
    AppConfig config;
    config.product_name = std::string(product::NAME);
    // The application's own version; not the "sv" of the panel address, a constant of its own.
    config.version = std::string(product::VERSION);
    config.identifier = std::string(settings::APP_IDENTIFIER);
    config.frontend_dist = "../dist-stub";
    config.bundle_icons = {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "icon.ico"};
    config.with_global_page_api = true;
    return config;
}

Result<PackageInfo> package_info(const AppConfig& config) {
    // The name and version follow the configuration passed in; the authors, description and
    // package name are the same constants for any configuration.
    auto version = SemanticVersion::parse(config.version);
    if (!version) return fail(version.error());
    return PackageInfo{
        .name = config.product_name,
        .version = std::move(version.value()),
        .authors = std::string(product::AUTHORS),
        .description = std::string(product::DESCRIPTION),
        .package_name = std::string(product::PACKAGE_NAME),
    };
}

}  // namespace ovrin::context
