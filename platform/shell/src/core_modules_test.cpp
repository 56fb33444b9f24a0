/*
 * Checks the core modules' command tables against the manifests that grant those commands, and the
 * rule for event names. Both sides of the comparison become sets of strings, one from the
 * handlers' keys and one from the default permission's allowed commands, so a command missing on
 * either side fails the test.
 */
#include "core_modules.h"

#include <gtest/gtest.h>

#include <set>

#include "ovrin/shell/manifest.h"

namespace ovrin::shell::detail {
namespace {

std::set<std::string> default_set_commands(const std::string& module) {
    const auto& manifest = core_manifests().at("core:" + module);
    std::set<std::string> commands;
    // Each entry of the default permission has to name a permission of the same manifest, or `at`
    // throws and the test fails. A command allowed by two permissions counts once.
    for (const auto& ref : manifest.default_permission.value().permissions)
        for (const auto& c : manifest.permissions.at(ref).commands_allowed) commands.insert(c);
    return commands;
}

std::set<std::string> table_commands(const CoreCommandTable& table) {
    std::set<std::string> commands;
    for (const auto& [name, handler] : table) commands.emplace(name);
    return commands;
}

// Every command a page may be granted by default has an answer here, and no module answers a
// command its manifest does not have.
TEST(CoreModules, AnswerExactlyTheirDefaultSets) {
    EXPECT_EQ(table_commands(app_module_commands()), default_set_commands("app"));
    EXPECT_EQ(table_commands(event_module_commands()), default_set_commands("event"));
    EXPECT_EQ(table_commands(window_module_commands()), default_set_commands("window"));
    EXPECT_EQ(table_commands(webview_module_commands()), default_set_commands("webview"));
    EXPECT_EQ(table_commands(path_module_commands()), default_set_commands("path"));
    EXPECT_EQ(table_commands(resources_module_commands()), default_set_commands("resources"));
}

TEST(CoreModules, EventNames) {
    for (const char* good : {"ovrin://update-progress", "a", "A_b-c/d:e9"}) EXPECT_TRUE(is_valid_event_name(good));
    for (const char* bad : {"", "a b", "x\"y", "é", "a.b", "a\nb"}) EXPECT_FALSE(is_valid_event_name(bad));
}

}  // namespace
}  // namespace ovrin::shell::detail
