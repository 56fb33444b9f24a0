/*
 * Checks the permission catalogue built from the test command names, and how references resolve
 * against it. The first tests pin the manifests' keys and the generated application manifest; the
 * later ones go through the local resolve() helper and compare exact command keys, first with the
 * real core manifests and then with small made-up ones for crossing and looping sets. Exact counts
 * are deliberate tripwires: adding a command or changing a core default set means updating them.
 */
#include "ovrin/context/permission_catalogue.h"

#include <gtest/gtest.h>

#include "app_command_names.h"
#include "ovrin/shell/testing/manifest_checks.h"

namespace ovrin::context {
namespace {

using shell::Manifest;
using shell::PermissionCatalogue;
using shell::test_support::expect_command_pairs;

TEST(PermissionCatalogue, HoldsTheElevenManifestsInKeyOrder) {
    const PermissionCatalogue catalogue = permission_catalogue(test_support::APP_COMMAND_NAMES);
    std::vector<std::string> keys;
    for (const auto& [key, manifest] : catalogue) keys.push_back(key);
    // The catalogue iterates in key order, and '_' sorts before 'c', so the application's manifest
    // comes first.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event",
                                        "core:image", "core:menu", "core:path", "core:resources",
                                        "core:tray", "core:webview", "core:window"}));
    for (const auto& [key, manifest] : catalogue) {
        EXPECT_FALSE(manifest.global_scope_schema) << key;
    }
}

TEST(PermissionCatalogue, AppManifestHasAnAllowAndADenyForEachOfItsTwentyCommands) {
    const Manifest manifest = app_manifest(test_support::APP_COMMAND_NAMES);
    EXPECT_EQ(test_support::APP_COMMAND_NAMES.size(), 20u);
    // Twenty commands with two permissions each. Two names that became equal once dashed would
    // share an entry and lower this count.
    EXPECT_EQ(manifest.permissions.size(), 40u);
    EXPECT_FALSE(manifest.default_permission);
    EXPECT_TRUE(manifest.permission_sets.empty());
    expect_command_pairs("__app-acl__", manifest);
    // The identifier is dashed, but the command inside keeps its underscores, since that is the
    // spelling a call uses.
    EXPECT_EQ(manifest.permissions.at("allow-ovrin-signin-forget-here").commands_allowed,
              std::vector<std::string>{"ovrin_signin_forget_here"});
    EXPECT_EQ(manifest.permissions.at("deny-veyd-set-options").commands_denied,
              std::vector<std::string>{"veyd_set_options"});
}

// Takes a vector so that tests can pass a braced list; it stays alive for the whole call that
// views it as a span.
Result<GrantedCommands> resolve(const PermissionCatalogue& catalogue,
                                std::vector<std::string> references) {
    return resolve_grant(catalogue, references);
}

TEST(GrantResolution, CoreDefaultStandsForTheNineModuleSets) {
    // Splits into manifest "core" and identifier "default", whose members lead on into the module
    // manifests.
    auto granted = resolve(permission_catalogue(test_support::APP_COMMAND_NAMES), {"core:default"});
    ASSERT_TRUE(granted.ok()) << granted.error();
    EXPECT_EQ(granted->allowed.size(), 92u);
    EXPECT_TRUE(granted->denied.empty());
    for (const char* key : {"plugin:app|shell_version", "plugin:tray|set_show_menu_on_left_click",
                            "plugin:window|internal_toggle_maximize", "plugin:resources|close",
                            "plugin:webview|internal_toggle_devtools"}) {
        EXPECT_TRUE(granted->allowed.count(key)) << key;
    }
    // Commands that exist in the modules but must stay outside the defaults, so a set that grows
    // too wide shows up here by name as well as in the count.
    for (const char* key : {"plugin:window|set_size", "plugin:window|close",
                            "plugin:webview|clear_all_browsing_data", "plugin:app|app_hide"}) {
        EXPECT_FALSE(granted->allowed.count(key)) << key;
    }
}

TEST(GrantResolution, NamesPermissionsInTheirManifests) {
    // Mixes bare references, which resolve in the application's manifest and give bare command
    // names, with core ones, which give "plugin:" keys. The event default accounts for four of the
    // six allowed commands.
    auto granted = resolve(permission_catalogue(test_support::APP_COMMAND_NAMES), {"allow-tts-speak", "deny-ovrin-window-ctl",
                                                    "core:window:allow-set-size",
                                                    "core:event:default", "core:path:deny-join"});
    ASSERT_TRUE(granted.ok()) << granted.error();
    EXPECT_EQ(granted->allowed,
              (std::set<std::string, std::less<>>{"tts_speak", "plugin:window|set_size",
                                                  "plugin:event|listen", "plugin:event|unlisten",
                                                  "plugin:event|emit", "plugin:event|emit_to"}));
    EXPECT_EQ(granted->denied,
              (std::set<std::string, std::less<>>{"ovrin_window_ctl", "plugin:path|join"}));
}

TEST(GrantResolution, FollowsSetsAcrossManifests) {
    // A set in one manifest that names a set of another, whose bare entries resolve there.
    PermissionCatalogue catalogue;
    catalogue["core:a"].permissions["allow-x"] = {.identifier = "allow-x",
                                                  .commands_allowed = {"x"}};
    catalogue["core:a"].permission_sets["some"] = {.identifier = "some",
                                                   .permissions = {"allow-x"}};
    catalogue["core:b"].permission_sets["outer"] = {.identifier = "outer",
                                                    .permissions = {"core:a:some"}};
    // A decoy with the same bare identifier in the outer set's manifest. If the lookup stayed in
    // "core:b" after crossing into "core:a", the result would be "plugin:b|not-this-one".
    catalogue["core:b"].permissions["allow-x"] = {.identifier = "allow-x",
                                                  .commands_allowed = {"not-this-one"}};
    auto granted = resolve(catalogue, {"core:b:outer"});
    ASSERT_TRUE(granted.ok()) << granted.error();
    EXPECT_EQ(granted->allowed, (std::set<std::string, std::less<>>{"plugin:a|x"}));
}

TEST(GrantResolution, RefusesWhatItCannotResolve) {
    PermissionCatalogue looped = permission_catalogue(test_support::APP_COMMAND_NAMES);
    looped["core:a"].permission_sets["one"] = {.identifier = "one", .permissions = {"core:a:two"}};
    // One link of the loop is written in full and the other bare, so the cycle is found only if
    // both spellings reduce to the same qualified name: one, two, then one again.
    looped["core:a"].permission_sets["two"] = {.identifier = "two", .permissions = {"one"}};
    struct Case {
        const char* reference;
        const char* error;
    };
    // Errors are matched as substrings, so a case can give just the telling part. "Core:default"
    // shows that manifest keys are case-sensitive.
    for (const Case& c : {Case{"allow-nothing", "unknown permission \"allow-nothing\""},
                          Case{"core:nope:default", "unknown permission manifest \"core:nope\""},
                          Case{"core:window:allow-nothing", "unknown permission"},
                          Case{"Core:default", "unknown permission manifest"},
                          Case{"core:a:one", "refers to itself"}}) {
        // A valid reference comes first, to show that an earlier success does not save the grant
        // from a later failure.
        auto granted = resolve(looped, {"allow-tts-speak", c.reference});
        ASSERT_FALSE(granted.ok()) << c.reference;
        EXPECT_NE(granted.error().find(c.error), std::string::npos) << granted.error();
    }
}

}  // namespace
}  // namespace ovrin::context
