#include "support/utf8_text.h"

#include <gtest/gtest.h>

namespace ovrin::app {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalBadSubpart) {
    struct Case {
        std::string bytes, text;
    };
    const std::string r = "\xef\xbf\xbd";
    const Case cases[] = {
        {"/tmp/ovrin-update/x.deb", "/tmp/ovrin-update/x.deb"},
        {"/tmp/caf\xc3\xa9/\xf0\x9f\x98\x80", "/tmp/caf\xc3\xa9/\xf0\x9f\x98\x80"},
        {"/tmp/\xff/x", "/tmp/" + r + "/x"},
        {"a\xe2\x82", "a" + r},               // cut short at the end
        {"\xe2\x82z", r + "z"},               // cut short before a plain byte
        {"\xc0\xaf", r + r},                  // overlong
        {"\xed\xa0\x80", r + r + r},          // surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace ovrin::app
