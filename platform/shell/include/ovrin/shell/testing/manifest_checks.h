// Checks on permission manifests that the tests of more than one layer share (test-only: it
// needs gtest, so no library source includes it).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ovrin/shell/manifest.h"

namespace ovrin::shell::test_support {

// Every command of a manifest has exactly "allow-x" (allowing it alone) and "deny-x" (denying
// it alone), and nothing else is set on a permission.
inline void expect_command_pairs(const std::string& key, const Manifest& manifest) {
    for (const auto& [id, permission] : manifest.permissions) {
        EXPECT_EQ(permission.identifier, id);
        EXPECT_FALSE(permission.description || permission.scope_allowed ||
                     permission.scope_denied || permission.platforms || permission.version)
            << key << ":" << id;
        const bool allow = id.starts_with("allow-");
        ASSERT_TRUE(allow || id.starts_with("deny-")) << key << ":" << id;
        const auto& commands = allow ? permission.commands_allowed : permission.commands_denied;
        const auto& others = allow ? permission.commands_denied : permission.commands_allowed;
        ASSERT_EQ(commands.size(), 1u) << key << ":" << id;
        EXPECT_TRUE(others.empty()) << key << ":" << id;
        std::string expected = commands[0];
        std::replace(expected.begin(), expected.end(), '_', '-');
        EXPECT_EQ(id, (allow ? "allow-" : "deny-") + expected);
        const std::string twin = (allow ? "deny-" : "allow-") + expected;
        EXPECT_TRUE(manifest.permissions.count(twin)) << key << ": no " << twin;
    }
}

}  // namespace ovrin::shell::test_support
