// The path module's resolve on input as large as one request may carry: over a million parts
// must complete at once. Cost that grows with the square of the parts (minutes for this input)
// runs into the test's timeout instead of freezing a window's main thread unnoticed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "path_text.h"

namespace ovrin::shell::detail {
namespace {

TEST(PathResolve, OverAMillionPartsCompleteAndResolveInOrder) {
    constexpr std::size_t count = 1200000;
    std::vector<std::string> parts(count, "ab");
    parts[0] = "/ignored";
    parts[10] = "/root";
    parts[20] = "..";
    parts.back() = "end";
    const std::string resolved = resolve_paths("/cwd", parts);

    // "/root", nine of "ab" less the one ".." climbs over, then the rest and "end".
    std::string expected = "/root";
    for (std::size_t i = 11; i < count - 1; ++i)
        if (i != 20 && i != 19) expected += "/ab";
    expected += "/end";
    EXPECT_EQ(resolved.size(), expected.size());
    EXPECT_TRUE(resolved == expected);
}

}  // namespace
}  // namespace ovrin::shell::detail
