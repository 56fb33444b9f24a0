/*
 * Checks that error_echo passes values up to ERROR_ECHO_BYTES unchanged and cuts longer ones at a
 * character boundary, adding an ellipsis.
 */
#include "error_text.h"

#include <gtest/gtest.h>

namespace ovrin::shell::detail {
namespace {

TEST(ErrorEcho, ShortValuesPassAndLongOnesAreCutWholeCharacters) {
    const std::string at_limit(ERROR_ECHO_BYTES, 'a');
    EXPECT_EQ(error_echo(""), "");
    EXPECT_EQ(error_echo(at_limit), at_limit);
    EXPECT_EQ(error_echo(at_limit + "b"), at_limit + "\u2026");
    EXPECT_EQ(error_echo(std::string(8 << 20, 'x')), std::string(ERROR_ECHO_BYTES, 'x') + "\u2026");
    // "é" (2 bytes) and "€" (3 bytes) straddling the limit are left out whole.
    const std::string before(ERROR_ECHO_BYTES - 1, 'a');
    EXPECT_EQ(error_echo(before + "\u00e9" + "zz"), before + "\u2026");
    const std::string two_before(ERROR_ECHO_BYTES - 2, 'a');
    // "€" fills bytes 126 to 128, so the cut steps back from 128 to 126.
    EXPECT_EQ(error_echo(two_before + "\u20ac" + "zz"), two_before + "\u2026");
    // Byte 128 starts a character here, so nothing is backed off.
    EXPECT_EQ(error_echo(before + "b\u20ac"), before + "b\u2026");
}

}  // namespace
}  // namespace ovrin::shell::detail
