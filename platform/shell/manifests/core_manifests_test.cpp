/*
 * Checks the built-in permission catalogue from three sides: the shape and number of the
 * permissions, the exact command names, and the order of the default sets. The first test relies
 * on the shared pair check and on counts written here, the second on the shared list of expected
 * names, and the third on literal sequences. They read the one catalogue that core_manifests()
 * returns and change nothing in it, so they can run in any order.
 */
#include "ovrin/shell/manifest.h"

#include <gtest/gtest.h>

#include <set>

#include "ovrin/shell/testing/manifest_checks.h"

namespace ovrin::shell {
namespace {

using test_support::expect_command_pairs;

TEST(CoreManifests, EveryModuleFollowsTheRule) {
    struct Module {
        const char* key;
        // Counts both lists of a module: "core:app" has 8 commands in its default set and 7
        // outside it, so 15.
        std::size_t commands;
        std::size_t in_default_set;
    };
    const Module modules[] = {
        {"core:app", 15, 8},   {"core:event", 4, 4},    {"core:image", 5, 5},
        {"core:menu", 22, 22}, {"core:path", 8, 8},     {"core:resources", 1, 1},
        {"core:tray", 12, 12}, {"core:webview", 18, 4}, {"core:window", 78, 28}};
    const PermissionCatalogue& core = core_manifests();
    std::size_t commands = 0, permissions = 0, defaults = 0;
    for (const Module& module : modules) {
        // Names the module in each failure reported during this pass, including those raised
        // inside expect_command_pairs().
        SCOPED_TRACE(module.key);
        const Manifest& manifest = core.at(module.key);
        expect_command_pairs(module.key, manifest);
        // Two permissions per command, so 30 for "core:app". This also covers what the pair check
        // cannot see: a manifest that has lost a command together with both its permissions.
        EXPECT_EQ(manifest.permissions.size(), 2 * module.commands);
        EXPECT_TRUE(manifest.permission_sets.empty());
        EXPECT_FALSE(manifest.global_scope_schema);
        // Has to end the test on failure, because the lines below dereference the optional.
        ASSERT_TRUE(manifest.default_permission);
        EXPECT_EQ(manifest.default_permission->identifier, "default");
        EXPECT_EQ(manifest.default_permission->description, "");
        const auto& set = manifest.default_permission->permissions;
        EXPECT_EQ(set.size(), module.in_default_set);
        // A default set may only allow, and only through permissions that exist in the same
        // manifest.
        for (const std::string& entry : set) {
            EXPECT_TRUE(entry.starts_with("allow-") && manifest.permissions.count(entry)) << entry;
        }
        commands += module.commands;
        permissions += manifest.permissions.size();
        defaults += set.size();
    }
    // The nine modules above and "core", which gathers their default sets.
    EXPECT_EQ(core.size(), 10u);
    EXPECT_EQ(commands, 163u);
    EXPECT_EQ(permissions, 326u);
    EXPECT_EQ(defaults, 92u);
}

// The names themselves, compared whole: a renamed, added or dropped command fails here.
TEST(CoreManifests, HoldExactlyTheNamedCommands) {
    const PermissionCatalogue& core = core_manifests();
    std::size_t commands = 0, defaults = 0;
    for (const auto& expected : test_support::expected_core_commands()) {
        const std::string key = std::string("core:") + expected.module;
        SCOPED_TRACE(key);
        const Manifest& manifest = core.at(key);
        std::vector<std::string> in_set;
        // Resolves each reference back to its command, keeping the set's order. Both at() calls
        // throw on a reference without a permission or a permission without a command, which fails
        // the test.
        for (const auto& ref : manifest.default_permission.value().permissions)
            in_set.push_back(manifest.permissions.at(ref).commands_allowed.at(0));
        EXPECT_EQ(in_set, expected.default_set);
        std::set<std::string> all;
        // The deny- permissions add nothing here, as their commands_allowed is empty, so each
        // command is gathered from its allow- permission.
        for (const auto& [id, permission] : manifest.permissions)
            for (const auto& c : permission.commands_allowed) all.insert(c);
        std::set<std::string> want(expected.default_set.begin(), expected.default_set.end());
        want.insert(expected.others.begin(), expected.others.end());
        EXPECT_EQ(all, want);
        // Counted after merging: a name listed twice for a module collapses in the set, and the
        // total would then fall short of 163.
        commands += want.size();
        defaults += expected.default_set.size();
    }
    EXPECT_EQ(commands, 163u);
    EXPECT_EQ(defaults, 92u);
}

TEST(CoreManifests, DefaultSetsKeepTheirOwnOrder) {
    const PermissionCatalogue& core = core_manifests();
    const Manifest& gather = core.at("core");
    // The gathering manifest only refers to other sets and defines no permission itself.
    EXPECT_TRUE(gather.permissions.empty());
    ASSERT_TRUE(gather.default_permission);
    EXPECT_EQ(gather.default_permission->permissions,
              (std::vector<std::string>{
                  "core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
    // Written out as identifiers, so this also pins the change from underscore to dash, as in
    // "shell_version" and "allow-shell-version".
    EXPECT_EQ(core.at("core:app").default_permission->permissions,
              (std::vector<std::string>{"allow-version", "allow-name", "allow-shell-version",
                                        "allow-identifier", "allow-bundle-type",
                                        "allow-register-listener", "allow-remove-listener",
                                        "allow-supports-multiple-windows"}));
    // Only the two ends are looked at here; the test above compares the full sequence by command
    // name.
    const auto& window = core.at("core:window").default_permission->permissions;
    EXPECT_EQ(window.front(), "allow-get-all-windows");
    EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
}

}  // namespace
}  // namespace ovrin::shell
