/*
 * Checks that bounded_title limits a title by characters and not by bytes, and that a multi-byte
 * character at the limit is kept or dropped whole.
 */
#include <gtest/gtest.h>

#include "ovrin/shell/shell.h"

namespace ovrin::shell {
namespace {

TEST(BoundedTitle, CutsAfterTheLastWholeCharacterWithinTheBound) {
    const std::string a(MAX_TITLE_CHARS, 'a');
    const std::string fa = "\xd8\xa7";  // one two-byte character
    struct Case {
        std::string title;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {"Orbit Pad", "Orbit Pad"},
        {a, a},
        {a + "b", a},
        {a.substr(1) + fa + "x", a.substr(1) + fa},
        {a.substr(1) + "x" + fa, a.substr(1) + "x"},
        {std::string(20u << 20, 'z'), std::string(MAX_TITLE_CHARS, 'z')},
    };
    // Sizes and a plain bool are compared, so that a failure on the 20 MiB title prints its first
    // 20 bytes and not all of it.
    for (const auto& c : cases) {
        const std::string cut = bounded_title(c.title);
        EXPECT_EQ(cut.size(), c.expected.size()) << c.title.substr(0, 20);
        EXPECT_TRUE(cut == c.expected) << c.title.substr(0, 20);
    }
    // A multi-byte character at the bound stays whole.
    std::string many;
    // With two bytes per character, the cut text is twice MAX_TITLE_CHARS bytes long.
    for (std::size_t i = 0; i < MAX_TITLE_CHARS + 5; ++i) many += fa;
    EXPECT_EQ(bounded_title(many).size(), MAX_TITLE_CHARS * fa.size());
}

}  // namespace
}  // namespace ovrin::shell
