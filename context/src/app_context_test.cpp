/*
 * Builds the context from the embedded assets and checks it from three sides: the values it holds,
 * that repeated builds are identical, and what reaches the shell. The build() helper gives most
 * tests the default configuration, while the last test passes in changed ones to try the two
 * switches the shell reads. Exact counts are pinned on purpose, so adding a command, asset or core
 * permission means updating them here.
 */
#include "ovrin/context/app_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "ovrin/build_settings.h"
#include "ovrin/context/window_icon.h"

namespace ovrin::context {
namespace {

AppContext build() {
    auto context = app_context(embedded_assets());
    EXPECT_TRUE(context.ok()) << context.error();
    // Moves the context out of the result, so the caller owns it and nothing refers back to the
    // local.
    return std::move(context.value());
}

TEST(AppContext, CarriesTheConfigurationAndPackageInformation) {
    const AppContext context = build();
    const AppConfig& config = context.config;
    EXPECT_EQ(config.product_name, "Ovrin-orbit-pad");
    EXPECT_EQ(config.version, "1.0.0");
    EXPECT_EQ(config.identifier, settings::APP_IDENTIFIER);
    EXPECT_EQ(config.frontend_dist, "../dist-stub");
    EXPECT_EQ(config.bundle_icons,
              (std::vector<std::string>{"32x32.png", "128x128.png", "128x128@2x.png", "icon.png",
                                        "icon.ico"}));
    EXPECT_TRUE(config.with_global_page_api);
    EXPECT_FALSE(config.use_gtk_application_id);
    EXPECT_TRUE(config.windows.empty());
    EXPECT_FALSE(config.content_security_policy);
    EXPECT_FALSE(config.tray_icon);
    EXPECT_TRUE(config.plugin_settings.empty());

    const PackageInfo& package = context.package_info;
    EXPECT_EQ(package.name, "Ovrin-orbit-pad");
    EXPECT_EQ(package.version, (SemanticVersion{.major = 1, .minor = 0, .patch = 0}));
    EXPECT_EQ(package.authors, "Ovrin");
    EXPECT_EQ(package.description, "Ovrin desktop standalone \xe2\x80\x94 orbit-pad");
    EXPECT_EQ(package.package_name, "ovrin_orbit_pad");
}

TEST(AppContext, IdentifierIsReverseDomainUnderTheMakerEndingWithTheSlug) {
    std::string reversed;
    std::string_view domain = settings::MAKER_DOMAIN;
    // Takes labels off the end and appends them, which reverses the domain: "a.b.c" gives "c",
    // then "c.b", then "c.b.a". The last label has no dot before it, so `domain` becomes empty and
    // the loop ends.
    while (!domain.empty()) {
        const std::size_t dot = domain.rfind('.');
        const std::string_view label =
            dot == std::string_view::npos ? domain : domain.substr(dot + 1);
        reversed += (reversed.empty() ? "" : ".") + std::string(label);
        domain = dot == std::string_view::npos ? std::string_view{} : domain.substr(0, dot);
    }
    const std::string_view identifier = settings::APP_IDENTIFIER;
    // The added dot makes the match end at a label boundary, so "c.b.a" does not accept an
    // identifier that starts with "c.b.ab".
    EXPECT_TRUE(identifier.starts_with(reversed + ".")) << identifier << " under " << reversed;
    EXPECT_TRUE(identifier.ends_with(".orbit-pad")) << identifier;
}

TEST(AppContext, HoldsTheAssetsIconTablesAndPageApiScript) {
    const AppContext context = build();
    EXPECT_EQ(context.assets.entries.size(), 1u);
    EXPECT_TRUE(get_asset(context.assets, "/index.html"));
    ASSERT_TRUE(context.default_window_icon);
    // Compares addresses, not pixels: the context must point at the built-in picture and not at a
    // copy.
    EXPECT_EQ(context.default_window_icon->pixels, DEFAULT_WINDOW_ICON_PIXELS);
    // The application's own manifest and the ten core manifests.
    EXPECT_EQ(context.permission_catalogue.size(), 11u);
    ASSERT_TRUE(context.access_table);
    // 20 application commands and 92 core commands, one key each; the capability tests compare the
    // keys by name.
    EXPECT_EQ(context.access_table->allowed.size(), 112u);
    EXPECT_TRUE(context.access_table->checks_app_commands);
    ASSERT_TRUE(context.page_api_scripts);
    ASSERT_EQ(context.page_api_scripts->size(), 1u);
    // The same address shows that the view refers to the shell's own script text.
    EXPECT_EQ(context.page_api_scripts->front().data(), shell::page_api_script().data());
}

// Everything a start builds, written out, so that two builds can be compared whole.
std::string describe(const AppContext& context) {
    std::ostringstream out;
    const AppConfig& c = context.config;
    out << c.product_name << '|' << c.version << '|' << c.identifier << '|' << c.frontend_dist;
    for (const auto& icon : c.bundle_icons) out << '|' << icon;
    out << '|' << c.with_global_page_api << '\n'
        << context.package_info.version.to_string() << '\n';
    for (const auto& [key, body] : context.assets.entries) {
        // The address is printed as well as the size, so two builds match only if both refer to
        // the same constant data.
        out << key << ' ' << static_cast<const void*>(body.data()) << ' ' << body.size() << '\n';
    }
    out << static_cast<const void*>(context.default_window_icon->pixels) << '\n';
    for (const auto& [key, manifest] : context.permission_catalogue) {
        // A manifest without a default set is written as 0, the same as one whose default set is
        // empty.
        out << key << ' ' << manifest.permissions.size() << ' '
            << (manifest.default_permission ? manifest.default_permission->permissions.size() : 0)
            << '\n';
        for (const auto& [id, permission] : manifest.permissions) {
            // '+' marks an allowed command and '-' a denied one, so a command that moves from one
            // list to the other changes the text.
            for (const auto& command : permission.commands_allowed) out << id << '+' << command;
            for (const auto& command : permission.commands_denied) out << id << '-' << command;
        }
        out << '\n';
    }
    for (const auto& [key, entries] : context.access_table->allowed) {
        out << key;
        for (const auto& entry : entries) {
            // An entry without a remote pattern is the one for the shell's own pages, hence
            // "Local".
            out << " [" << (entry.remote ? entry.remote->text : "Local");
            for (const auto& pattern : entry.window_patterns) out << ' ' << pattern.text;
            out << ']';
        }
        out << '\n';
    }
    // Dereferenced without a check, so describe needs a context built with the page API switch on,
    // as the default configuration has it.
    for (auto script : *context.page_api_scripts) out << script.size() << '\n';
    return out.str();
}

TEST(AppContext, EveryStartBuildsTheSameContext) {
    // The first build runs with the environment as it was found; the second runs after every name
    // below has been given another value.
    const std::string first = describe(build());
    // Nothing in the environment reaches the context.
    const char* const names[] = {"OVRIN_SHARED_SIGNIN", "LANG", "HOME", "XDG_RUNTIME_DIR"};
    // An empty optional records that a variable was not set, which differs from being set to "".
    // The text is copied because setenv may invalidate the pointer getenv returned.
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        // The last argument makes setenv replace a value that is already there; with 0 an existing
        // LANG or HOME would stay and the test would prove less.
        setenv(name, "fa_IR.UTF-8", 1);
    }
    const std::string second = describe(build());
    // Puts the environment back for the tests that run later in the same process. A variable that
    // was unset before is removed, not set to an empty string.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_EQ(first, second);
}

TEST(AppContext, BecomesTheShellContext) {
    // Declared outside the block so that they live on after the application context is destroyed
    // at its end.
    shell::ShellContext shell;
    std::shared_ptr<const shell::AccessTable> table;
    {
        const AppContext context = build();
        table = context.access_table;
        shell = shell_context(context);
    }
    // The shell keeps what it was given after the application context itself is gone.
    EXPECT_EQ(shell.product_name, "Ovrin-orbit-pad");
    EXPECT_EQ(shell.version, "1.0.0");
    EXPECT_EQ(shell.identifier, settings::APP_IDENTIFIER);
    // Pointer equality: the shell shares the one table and does not hold a copy of it.
    EXPECT_EQ(shell.access_table, table);
    ASSERT_TRUE(shell.default_window_icon);
    EXPECT_EQ(shell.default_window_icon->pixels, DEFAULT_WINDOW_ICON_PIXELS);
    EXPECT_EQ(shell.default_window_icon->width, 32u);
    ASSERT_TRUE(shell.get_asset);
    // This lookup runs after the context is gone, so it works only because the function owns its
    // copy of the table.
    const auto page = shell.get_asset("/index.html");
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->starts_with("<!doctype html>"));
    // Keys are matched exactly, so the leading slash is required.
    EXPECT_FALSE(shell.get_asset("index.html"));
    ASSERT_EQ(shell.page_api_scripts.size(), 1u);
    EXPECT_EQ(shell.page_api_scripts[0], shell::page_api_script());
    EXPECT_FALSE(shell.application_id);
}

TEST(AppContext, TheShellFollowsThePageApiAndApplicationIdSwitches) {
    // Tries all four combinations, which shows that neither switch affects the other's result.
    for (bool page_api : {false, true}) {
        for (bool app_id : {false, true}) {
            AppConfig config = app_config();
            config.with_global_page_api = page_api;
            config.use_gtk_application_id = app_id;
            // `config` is copied into the call, so its identifier can still be read below.
            auto context = app_context(embedded_assets(), config);
            ASSERT_TRUE(context.ok()) << context.error();
            const shell::ShellContext shell = shell_context(context.value());
            EXPECT_EQ(shell.page_api_scripts,
                      page_api ? std::vector<std::string_view>{shell::page_api_script()} : std::vector<std::string_view>{})
                << page_api;
            // With the switch on, the application id is the configured identifier; with it off
            // there is none.
            EXPECT_EQ(shell.application_id, app_id ? std::optional<std::string>(config.identifier) : std::nullopt)
                << app_id;
        }
    }
}

}  // namespace
}  // namespace ovrin::context
