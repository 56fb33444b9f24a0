/*
 * Exercises the App handle on the fixture's state with no window open: managed values, native
 * listeners, window lookup, and what still works after the loop has ended.
 */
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
    const auto id = handle.listen("ovrin://update-progress",
                                  [&](const Json& payload) { seen.push_back(payload.dump()); });
    handle.listen("other", [&](const Json&) { seen.push_back("other"); });
    EXPECT_TRUE(handle.emit("ovrin://update-progress",
                            Json{{"received", 1}, {"total", 2}, {"percent", 50}}));
    // The second emit still succeeds without a listener. The expected list then holds one payload,
    // which also shows that the "other" handler was not called for a different name.
    handle.unlisten(id);
    EXPECT_TRUE(handle.emit("ovrin://update-progress", Json{{"received", 2}}));
    EXPECT_EQ(seen, (std::vector<std::string>{R"({"received":1,"total":2,"percent":50})"}));
    // Runs what is still pending on the default GLib context before the test ends.
    while (g_main_context_pending(nullptr))
        g_main_context_iteration(nullptr, FALSE);  // page dispatch: no windows
}

TEST_F(AppTest, NoWindowsToFindOrTarget) {
    App handle(app);
    EXPECT_FALSE(handle.get_window("main"));
    EXPECT_TRUE(handle.windows().empty());
    // The label is looked up before anything is sent, so a missing window gives an error rather
    // than an event without a receiver.
    EXPECT_EQ(handle.emit_to("main", "x", nullptr).error(), "no window labelled `main`");
}

TEST_F(AppTest, OnceTheLoopHasEndedEmitAndExitFailAndExitNowEndsTheProcess) {
    App handle(app);
    int heard = 0;
    handle.listen("e", [&](const Json&) { ++heard; });
    // This exit succeeds because the loop has not ended yet; the same call fails after shut_down.
    EXPECT_TRUE(handle.exit(3));
    EXPECT_EQ(app->exit_code, 3);
    app->main->shut_down();
    EXPECT_EQ(handle.emit("e", nullptr).error(), detail::LOOP_GONE);
    EXPECT_EQ(heard, 0);  // nothing is sent at all
    EXPECT_EQ(handle.exit(0).error(), detail::LOOP_GONE);
    // EXPECT_EXIT runs the statement in a child process, so the test program itself goes on.
    EXPECT_EXIT(handle.exit_now(7), ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace ovrin::shell
