#include "commands/update/update_progress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ovrin::app {
namespace {

TEST(UpdateProgress, Percent) {
    struct Case {
        std::uint64_t received, total;
        std::int32_t percent;
    };
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    const Case cases[] = {
        {1, 3, 33},      {2, 3, 67},     {1, 8, 13},          {1, 200, 1}, {29, 200, 14},
        {512, 2048, 25}, {0, 5, 0},      {3, 3, 100},         {4, 3, 100}, {max, 1, 100},
        {0, 0, -1},      {12345, 0, -1}, {max - 1, max, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_percent(c.received, c.total), c.percent)
            << c.received << " of " << c.total;
    }
}

TEST(UpdateProgress, PayloadKeysInOrder) {
    EXPECT_EQ(update_progress_payload(make_update_progress(512, 2048)).dump(),
              R"({"received":512,"total":2048,"percent":25})");
    EXPECT_EQ(update_progress_payload(make_update_progress(18446744073709551615u, 0)).dump(),
              R"({"received":18446744073709551615,"total":0,"percent":-1})");
}

}  // namespace
}  // namespace ovrin::app
