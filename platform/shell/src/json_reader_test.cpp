/*
 * Holds read_json to two yardsticks: Args::parse, for the values of well-formed texts, and
 * read_json_bytewise, for values, number types and error texts alike. Where Args::parse is no
 * guide, as with lone surrogates, the depth limit and refusals, the expected outcome is written
 * out by hand. Each test passes its own depth limit, so a text nested deeper than that number
 * fails for its depth and not for its syntax.
 */
#include "json_reader.h"
#include "json_same.h"

#include <gtest/gtest.h>

namespace ovrin::shell::detail {
namespace {

TEST(JsonReader, ReadsWhatTheStandardReaderReads) {
    const char* texts[] = {
        R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
        R"(  [ -0, 0, 12, -12, 1.5, -1e3, 2E-2, 18446744073709551615, 18446744073709551616, -9223372036854775808 ] )",
        R"("esc \" \\ \/ \b \f \n \r \t \u0041 \u00e9 \u20ac \ud83d\ude00")",
        R"({"dup":1,"dup":2})",
        "\"h\xc3\xa9llo \xe2\x82\xac \xf0\x9f\x98\x80\"",
        "{}", "[]", "\"\"", "0",
    };
    for (const char* text : texts) {
        auto ours = read_json(text, 64);
        ASSERT_TRUE(ours) << text << ": " << ours.error();
        EXPECT_EQ(*ours, Args::parse(text)) << text;
        // == takes 0 and 0.0 as equal, so the type is compared too; this looks at the outermost
        // value only, which is what the bare "0" text is for.
        EXPECT_EQ(ours->type(), Args::parse(text).type()) << text;
    }
}

// The last four texts are broken UTF-8: a byte that cannot occur, an overlong form of "/", an
// encoded surrogate (U+D800) and a sequence cut short. 1e999 is well formed but too large for a
// double.
TEST(JsonReader, RefusesWhatIsNotJson) {
    const char* texts[] = {
        "", "   ", "{", "[1,]", "{\"a\":}", "{\"a\" 1}", "{a:1}", "'x'", "01", "1.", ".5", "1e", "+1", "-",
        "tru", "nul", "\"open", "\"bad \\x\"", "\"\\u12\"", "\"tab\tinside\"", "1 2", "[1]]", "1e999",
        "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xe2\x82\"",
    };
    for (const char* text : texts) EXPECT_FALSE(read_json(text, 64)) << text;
    // The text is five bytes long, so byte 5 is the position just past its end, counted from 0.
    EXPECT_EQ(read_json("{\"a\":", 64).error(), "expected a value at byte 5");
}

TEST(JsonReader, LoneSurrogateEscapesReadAsReplacement) {
    EXPECT_EQ(read_json(R"("a\ud800b")", 8).value(), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(read_json(R"("\udc00\ud800\u0041")", 8).value(), "\xef\xbf\xbd\xef\xbf\xbd" "A");
}

TEST(JsonReader, DepthIsBounded) {
    EXPECT_TRUE(read_json("[[[1]]]", 3));
    EXPECT_FALSE(read_json("[[[[1]]]]", 3));
    // The brackets balance, so depth is the only ground for refusing this text.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(read_json(deep, 128));  // refused, not a stack overflow
}

}  // namespace
}  // namespace ovrin::shell::detail

namespace ovrin::shell::detail {
namespace {

// Special bytes at every position of an eight-byte word are still seen.
TEST(JsonReader, SpecialBytesAtEveryOffsetOfALongString) {
    const std::string specials[] = {"\\\"", "\\\\", "\\n", "\xc3\xa9", "\xe2\x82\xac"};
    for (const auto& special : specials) {
        // Twenty positions cover every offset within an eight-byte word at least twice, and let
        // the two- and three-byte specials straddle a word boundary: the euro sign put at 6 fills
        // bytes 6, 7 and 8.
        for (std::size_t at = 0; at < 20; ++at) {
            std::string inner(40, 'a');
            inner.insert(at, special);
            const std::string text = "\"" + inner + "\"";
            auto ours = read_json(text, 4);
            ASSERT_TRUE(ours) << text;
            EXPECT_EQ(*ours, Args::parse(text)) << text;
        }
        std::string raw_control(40, 'a');
        raw_control[11] = '\x01';
        EXPECT_FALSE(read_json("\"" + raw_control + "\"", 4));
    }
    EXPECT_FALSE(read_json("\"" + std::string(30, 'a') + "\xff" + std::string(30, 'a') + "\"", 4));
}

}  // namespace
}  // namespace ovrin::shell::detail

namespace ovrin::shell::detail {
namespace {


// The fast path answers exactly what the byte-wise reader answers, where the parsed value
// hides how a number was written, where the text's buffer is handed to a string, and in
// every error text.
TEST(JsonReader, AnswersAndErrorsAreTheByteWiseReaders) {
    // Three different lengths, so that the longest string can stand between shorter ones, before a
    // number, or under a key that a later duplicate replaces.
    const std::string big(70000, 'a'), bigger(90000, 'b'), biggest(100000, 'c');
    const std::string texts[] = {
        "[0,-0,1,-1,9223372036854775807,9223372036854775808,-9223372036854775808]",
        "[0.0,-0.0,2.2250738585072014e-308,1.7976931348623157e308]", "1e-400", "[1,5e-324]", "1.8e308",
        "-0", "0", "[-1,0]", "{\"k\":\"-0\",\"n\":0}",
        "18446744073709551616", "-9223372036854775809", "1e999",
        "[\"" + big + "\",\"" + biggest + "\",\"" + bigger + "\",\"x\"]",
        "{\"a\":{\"b\":[\"" + bigger + "\"]},\"c\":\"" + big + "\"}",
        "\"" + biggest + "\"",
        "[\"" + biggest + "\",-0]",
        "{\"d\":\"" + biggest + "\",\"d\":1}",
        "{\"d\":1,\"d\":\"" + big + "\"}",
        "[[[1]]]", "[[[[1]]]]", "[[[\"" + big + "\"]]]",
        "\"\\ud800\"", "\"a\\udc00\\ud800\\u0041\"", "[\"" + big + "\",\"\\ud800\"]",
        "\xEF\xBB\xBF" "1", "", " ", "{", "[1,]", "{\"a\":}", "\"tab\tinside\"", "1 2", "tru",
        "\"\xed\xa0\x80\"", std::string("\"a\0b\"", 5), "[1e-400", "01",
    };
    for (const auto& text : texts) {
        const auto fast = read_json(text, 3);
        const auto bytewise = read_json_bytewise(text, 3);
        const std::string shown = text.substr(0, 60);
        // Must stop the test on a mismatch, since the next line dereferences both results when the
        // fast one succeeded.
        ASSERT_EQ(fast.ok(), bytewise.ok()) << shown;
        if (fast) EXPECT_TRUE(same_json(*fast, *bytewise)) << shown << ": " << fast->dump().substr(0, 200);
        else EXPECT_EQ(fast.error(), bytewise.error()) << shown;
    }
}

}  // namespace
}  // namespace ovrin::shell::detail
