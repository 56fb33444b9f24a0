#include "commands/window/window_commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ovrin::app {
namespace {

TEST(FurtherWindows, LabelCleaning) {
    EXPECT_EQ(further_window_label(std::nullopt), "ovrin-game");
    EXPECT_EQ(further_window_label(std::string()), "ovrin-game");
    EXPECT_EQ(further_window_label(std::string("abc 123")), "abc123");
    EXPECT_EQ(further_window_label(std::string("!@#$ %^")), "ovrin-game");
    EXPECT_EQ(further_window_label(std::string(60, 'x')), std::string(48, 'x'));
    EXPECT_EQ(further_window_label(std::string("private-\u00e9t\u00e9_1")), "private-t_1");
    EXPECT_EQ(further_window_label(std::string("main")), "main");
}

TEST(FurtherWindows, SizeClamps) {
    auto ctl = window_ctl_size(std::nullopt, std::nullopt);
    EXPECT_EQ(ctl.width, 1280);
    EXPECT_EQ(ctl.height, 800);
    ctl = window_ctl_size(100, 10000);
    EXPECT_EQ(ctl.width, 320);
    EXPECT_EQ(ctl.height, 4320);
    auto further = further_window_size(100, std::nullopt);
    EXPECT_EQ(further.width, 480);
    EXPECT_EQ(further.height, 800);
    further = further_window_size(1e9, 1);
    EXPECT_EQ(further.width, 7680);
    EXPECT_EQ(further.height, 360);
}

}  // namespace
}  // namespace ovrin::app
