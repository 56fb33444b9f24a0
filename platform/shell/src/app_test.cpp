#include <gtest/gtest.h>

#include "shell_test_fixture.h"

namespace ovrin::shell {
namespace {

class AppTest : public ::testing::Test, public testing::ShellFixture {};

struct Slot {
    int value;
};

TEST_F(AppTest, ManagedStateKeepsTheFirstRegistration) {
    App handle(app);
    EXPECT_EQ(handle.state<Slot>(), nullptr);
    EXPECT_TRUE(handle.manage(std::make_shared<Slot>(Slot{1})));
    EXPECT_FALSE(handle.manage(std::make_shared<Slot>(Slot{2})));
    EXPECT_EQ(handle.state<Slot>()->value, 1);
    EXPECT_EQ(handle.state<int>(), nullptr);  // one value per type
}

TEST_F(AppTest, NativeListenersGetTheirEventUntilTheyUnlisten) {
    App handle(app);
    std::vector<std::string> seen;
    const auto id = handle.listen("ovrin://update-progress", [&](const Json& payload) { seen.push_back(payload.dump()); });
    handle.listen("other", [&](const Json&) { seen.push_back("other"); });
    handle.emit("ovrin://update-progress", Json{{"received", 1}, {"total", 2}, {"percent", 50}});
    handle.unlisten(id);
    handle.emit("ovrin://update-progress", Json{{"received", 2}});
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"received":1,"total":2,"percent":50})"}));
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);  // page dispatch: no windows
}

TEST_F(AppTest, NoWindowsToFindOrTarget) {
    App handle(app);
    EXPECT_FALSE(handle.get_window("main"));
    EXPECT_TRUE(handle.windows().empty());
    EXPECT_EQ(handle.emit_to("main", "x", nullptr).error(), "no window labelled `main`");
}

}  // namespace
}  // namespace ovrin::shell
