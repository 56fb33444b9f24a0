#include "commands/update/base64_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace ovrin::app {
namespace {

struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> bytes;  // nothing: "bad base64"
};

TEST(Base64Reader, LenientCases) {
    const Case cases[] = {
        {"four symbols", "QUJD", "ABC"},
        {"blank inside, line feed after", "QU JD\n", "ABC"},
        {"tab, CR and LF everywhere", "\tQ\r\nUJ\nD \r\n", "ABC"},
        {"three symbols then =", "QUI=", "AB"},
        {"= ends the text, whatever follows", "QUI=!!\xff-junk", "AB"},
        {"= at the start", "=QUJD", ""},
        {"minus sign", "QUJD-", std::nullopt},
        {"byte above 127", "QU\xc3\xa9JD", std::nullopt},
        {"url-safe underscore", "QU_D", std::nullopt},
        {"NUL byte", std::string("QU\0JD", 5), std::nullopt},
        {"lone last symbol gives nothing", "QUJDQ", "ABC"},
        {"two symbols give one byte", "QU", "A"},
        {"empty", "", ""},
        {"blanks only", " \n\t", ""},
        {"all 64 symbols", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/",
         std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97"
                     "\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf"
                     "\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
                     48)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_base64_lenient(c.text), c.bytes) << c.name;
    }
}

TEST(Base64Reader, FailureLeavesOutputAsItWas) {
    std::string out = "kept";
    EXPECT_FALSE(append_base64_decoded("QUJDQUJDQUJD-", out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(append_base64_decoded("QUJD", out));
    EXPECT_EQ(out, "keptABC");
}

// The block path and the byte path must agree wherever blanks split the groups.
TEST(Base64Reader, MatchesReferenceOnRandomTextWithBlanks) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::string text, symbols;
        const int n = static_cast<int>(rng() % 300);
        for (int i = 0; i < n; ++i) {
            if (rng() % 9 == 0) text.push_back(" \n\t\r"[rng() % 4]);
            const char s = alphabet[rng() % 64];
            text.push_back(s);
            symbols.push_back(s);
        }
        std::string expected;
        unsigned acc = 0, bits = 0;
        for (const char s : symbols) {
            acc = (acc << 6) | static_cast<unsigned>(std::string_view(alphabet).find(s));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                expected.push_back(static_cast<char>((acc >> bits) & 0xFF));
            }
        }
        ASSERT_EQ(decode_base64_lenient(text), expected) << text;
    }
}

}  // namespace
}  // namespace ovrin::app
