/*
 * Checks the version parser on accepted and refused text, and that writing a parsed version gives
 * back the same characters.
 */
#include "ovrin/context/semantic_version.h"

#include <gtest/gtest.h>

namespace ovrin::context {
namespace {

TEST(SemanticVersion, ParsesTheApplicationVersion) {
    auto version = SemanticVersion::parse("1.0.0");
    ASSERT_TRUE(version.ok()) << version.error();
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 0u);
    EXPECT_EQ(version->patch, 0u);
    EXPECT_TRUE(version->pre_release.empty());
    EXPECT_TRUE(version->build.empty());
}

TEST(SemanticVersion, ParsesPreReleaseAndBuildAndWritesThemBack) {
    // Covers a dash inside identifiers, a build part without a pre-release, a leading "0"
    // identifier and the largest 64-bit number.
    for (const char* text : {"0.1.2-alpha", "1.2.3-rc.1+build.5", "1.0.0+20260101", "1.0.0-0.3.7",
                             "1.0.0-x-y.z--", "18446744073709551615.0.0"}) {
        auto version = SemanticVersion::parse(text);
        ASSERT_TRUE(version.ok()) << text << ": " << version.error();
        EXPECT_EQ(version->to_string(), text);
    }
    auto version = SemanticVersion::parse("1.2.3-rc.1+build.5");
    ASSERT_TRUE(version.ok());
    EXPECT_EQ(version->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(version->build, (std::vector<std::string>{"build", "5"}));
}

TEST(SemanticVersion, RefusesWhatIsNotASemanticVersion) {
    // Covers missing and extra numbers, leading zeros, empty identifiers, characters outside the
    // allowed set, surrounding spaces and a prefix letter. The last entry is one above the 64-bit
    // maximum, so it fails on size, not on form.
    for (const char* text : {"", "1", "1.0", "1.0.0.3", "01.0.0", "1.00.0", "1.0.0-", "1.0.0+",
                             "1.0.0-01", "1.0.0-a..b", "1.0.0-a_b", "v1.0.0", " 1.0.0", "1.0.0 ",
                             "1.-1.0", "1..0", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(SemanticVersion::parse(text).ok()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace ovrin::context
