/*
 * Assembles the application context and then derives from it what the window shell is given.
 * Building goes from configuration to package information, then to the permission catalogue and
 * the access table resolved against it; the first failure stops it with an error prefixed
 * "application context: ". The shell context holds its own copies and a share of the access table,
 * so it can outlive the application context.
 */
#include "ovrin/context/app_context.h"

#include "ovrin/build_settings.h"

#include "ovrin/context/capability.h"
#include "ovrin/context/permission_catalogue.h"
#include "ovrin/context/window_icon.h"

namespace ovrin::context {

Result<AppContext> app_context(AssetTable assets, AppCommandNames commands) {
    return app_context(std::move(assets), app_config(), commands);
}

Result<AppContext> app_context(AssetTable assets, AppConfig config, AppCommandNames commands) {
    auto package = package_info(config);
    if (!package) return fail("application context: " + package.error());
    shell::PermissionCatalogue catalogue = permission_catalogue(commands);
    auto table = resolve_access_table(app_capability(commands), catalogue);
    if (!table) return fail("application context: " + table.error());

    // The global page API switch decides whether the shell's page API script goes into pages.
    std::optional<std::vector<std::string_view>> scripts;
    // Left unset, not empty, when the switch is off; shell_context turns the unset case into an
    // empty list.
    if (config.with_global_page_api) scripts = std::vector<std::string_view>{shell::page_api_script()};
    // `config`, `catalogue` and the others are moved from only here, after the steps above have
    // read them.
    return AppContext{
        .config = std::move(config),
        .assets = std::move(assets),
        .default_window_icon = DEFAULT_WINDOW_ICON,
        .package_info = std::move(package.value()),
        .permission_catalogue = std::move(catalogue),
        .access_table = std::make_shared<const shell::AccessTable>(std::move(table.value())),
        .page_api_scripts = std::move(scripts),
    };
}

shell::ShellContext shell_context(const AppContext& context) {
    // The lookup captures a copy of the asset table. That copies keys and spans but no compressed
    // bodies, which stay in constant data.
    return shell::ShellContext{
        .product_name = context.config.product_name,
        .version = context.config.version,
        .identifier = context.config.identifier,
        .get_asset = [assets =
                          context.assets](std::string_view key) { return get_asset(assets, key); },
        .default_window_icon = context.default_window_icon,
        .access_table = context.access_table,
        .page_api_scripts = context.page_api_scripts.value_or(std::vector<std::string_view>{}),
        .extension_dirs = {std::string(settings::BUILD_RUNTIME_DIR), std::string(settings::INSTALLED_RUNTIME_DIR)},
        .application_id = context.config.use_gtk_application_id
                              ? std::optional<std::string>(context.config.identifier)
                              : std::nullopt,
    };
}

}  // namespace ovrin::context
