#include "ovrin/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ovrin {
namespace {

const std::string R = "\xef\xbf\xbd";  // U+FFFD

TEST(Utf8Lossy, ReplacesEachMaximalBadSubpart) {
    struct Case {
        std::string bytes, text;
    };
    const Case cases[] = {
        {"/tmp/ovrin-update/x.deb", "/tmp/ovrin-update/x.deb"},
        {"/tmp/caf\xc3\xa9/\xf0\x9f\x98\x80", "/tmp/caf\xc3\xa9/\xf0\x9f\x98\x80"},
        {"/tmp/\xff/x", "/tmp/" + R + "/x"},
        {"a\xe2\x82", "a" + R},               // cut short at the end
        {"\xe2\x82z", R + "z"},               // cut short before a plain byte
        {"\xc0\xaf", R + R},                  // overlong
        {"\xed\xa0\x80", R + R + R},          // surrogate
        {"\xf4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
}

TEST(Utf8Valid, WellFormedSequencesOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {std::string("a\0b", 3), true},
        {"\xc2\x80\xdf\xbf", true},                  // two-byte bounds
        {"\xe0\xa0\x80\xef\xbf\xbf", true},          // three-byte bounds
        {"\xed\x9f\xbf\xee\x80\x80", true},          // either side of the surrogates
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", true},  // U+10000 and U+10FFFF
        {"\x80", false},                             // a lone continuation byte
        {"\xc1\xbf", false},                         // overlong two-byte
        {"\xe0\x9f\xbf", false},                     // overlong three-byte
        {"\xf0\x8f\xbf\xbf", false},                 // overlong four-byte
        {"\xed\xa0\x80", false},                     // a surrogate
        {"\xf4\x90\x80\x80", false},                 // beyond U+10FFFF
        {"\xf5\x80\x80\x80", false},                 // a lead byte that never starts one
        {"\xe2\x82", false},                         // cut short
        {"\xe2\x28\xa1", false},                     // a plain byte inside
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8Prefix, CutsAfterWholeScalarValuesOnly) {
    std::string ascii(500, 'a');
    EXPECT_EQ(utf8_prefix(ascii, 400), std::string(400, 'a'));
    // 450 characters of one to four bytes each: the cut lands after the 400th whole one.
    const std::string pieces[] = {"a", "\xd8\xb3", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
    std::string mixed, expected;
    for (int i = 0; i < 450; ++i) {
        mixed += pieces[i % 4];
        if (i < 400) expected += pieces[i % 4];
    }
    EXPECT_EQ(utf8_prefix(mixed, 400), expected);
    EXPECT_EQ(utf8_prefix("\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", 400),
              "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85");
    EXPECT_EQ(utf8_prefix("\xd8\xb3\xd9\x84", 0), "");
}

TEST(TrimUnicodeSpace, DropsWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string text, trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\n", ""},
        {"\xc2\xa0"
         "fa_IR\xe3\x80\x80",
         "fa_IR"},                             // NBSP before, ideographic space after
        {"\xe2\x80\xa8 a b \xc2\x85", "a b"},  // LS and NEL; the inner space stays
        {"\xe2\x80\x8b"
         "a",
         "\xe2\x80\x8b"
         "a"},                       // zero width space is not white space
        {"a\xd8\xb3", "a\xd8\xb3"},  // a two-byte character at the end stays
        {std::string("\0 ", 2), std::string("\0", 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << c.text;
}

TEST(IsBlank, EmptyOrUnicodeWhiteSpaceOnly) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank(" \t\n\r\v\f"));
    EXPECT_TRUE(
        is_blank("\xc2\xa0\xe3\x80\x80\xe2\x80\xa8\xc2\x85"));  // NBSP, ideographic, LS, NEL
    EXPECT_FALSE(is_blank("\xe2\x80\x8b"));  // zero width space is not white space
    EXPECT_FALSE(is_blank("  .  "));
    EXPECT_FALSE(is_blank(std::string(" \0 ", 3)));
    EXPECT_FALSE(is_blank(" \xff "));    // not UTF-8, so not blank
    EXPECT_FALSE(is_blank("\xc0\xa0"));  // an overlong space is no space
}

}  // namespace
}  // namespace ovrin
