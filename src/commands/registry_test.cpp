#include "commands/registry.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app_command_names.h"

namespace ovrin::app {
namespace {

// The access table is built from these names: a command missing here would be refused to
// every page, and one listed twice or without its entry would be granted for nothing.
TEST(CommandRegistry, GrantsEveryHandledCommandAndTheThreeWithoutAHandler) {
    const auto granted = granted_command_names();
    const auto& expected = context::test_support::APP_COMMAND_NAMES;
    EXPECT_EQ(std::vector<std::string_view>(granted.begin(), granted.end()),
              std::vector<std::string_view>(expected.begin(), expected.end()));

    std::set<std::string_view> handled;
    for (const Command& command : commands()) {
        EXPECT_TRUE(handled.insert(command.name).second) << "listed twice: " << command.name;
        EXPECT_EQ(find_command(command.name), &command);
    }
    for (std::string_view name : {"veyd_devtools", "veyd_private_window", "veyd_set_options"}) {
        EXPECT_EQ(handled.count(name), 0u) << name;
        EXPECT_EQ(find_command(name), nullptr) << name;
    }
    EXPECT_EQ(find_command("ovrin_made_up"), nullptr);
}

}  // namespace
}  // namespace ovrin::app
