/*
 * Checks js_string_literal in two ways. A table of cases compares the exact text written for each
 * kind of character, including input that is not UTF-8. A second test lets node evaluate the
 * literals in strict code and compares the bytes that come back with the original ones, so it
 * would also catch an expected text in the table that is itself wrong JavaScript.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ovrin/bridge.h"

namespace ovrin::bridge {
namespace {

struct LiteralCase {
    const char* name;
    std::string value;
    std::string literal;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the short name for a
// parameter, in place of its raw contents.
void PrintTo(const LiteralCase& c, std::ostream* os) {
    *os << c.name;
}

class JsStringLiteral : public testing::TestWithParam<LiteralCase> {};

TEST_P(JsStringLiteral, WritesTheValue) {
    EXPECT_EQ(js_string_literal(GetParam().value), GetParam().literal);
}

using namespace std::string_literals;

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores. In the ill-formed cases the count matters: E2 82 before "A" is one cut-off
// sequence and gives one U+FFFD, while ED A0 80 gives three, as A0 may not follow ED and neither
// A0 nor 80 can start a sequence.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsStringLiteral,
    testing::Values(
        LiteralCase{"empty", "", R"("")"},
        LiteralCase{"address", "https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3",
                    R"("https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3")"},
        LiteralCase{"quotes_and_backslash", R"(a"b\c'd)", R"("a\"b\\c'd")"},
        LiteralCase{"short_escapes", "\t\n\r"s + '\0', R"("\t\n\r\0")"},
        // "\01" would be an octal escape (and a syntax error in strict code).
        LiteralCase{"nul_before_digit", "\0"s + "1\0x"s, R"("\u{0}1\0x")"},
        LiteralCase{"other_controls", "\x01\x1f\x7f\u0085", R"("\u{1}\u{1f}\u{7f}\u{85}")"},
        LiteralCase{"space_kept_other_blanks_escaped", " \u00a0\u3000", R"(" \u{a0}\u{3000}")"},
        LiteralCase{"line_and_paragraph_separators", "\u2028\u2029", R"("\u{2028}\u{2029}")"},
        LiteralCase{"format_characters", "\u200b\u200d\u202e\ufeff",
                    R"("\u{200b}\u{200d}\u{202e}\u{feff}")"},
        LiteralCase{"private_use", "\ue000\U000f0000", R"("\u{e000}\u{f0000}")"},
        LiteralCase{"unassigned_and_noncharacters", "\u0378\uffff\U0010ffff",
                    R"("\u{378}\u{ffff}\u{10ffff}")"},
        LiteralCase{"grapheme_extenders", "e\u0301\uff9e", R"("e\u{301}\u{ff9e}")"},
        LiteralCase{"printable_text_unchanged", "فارسی é € 😀", "\"فارسی é € 😀\""},
        // Not UTF-8: one U+FFFD per maximal ill-formed subpart.
        LiteralCase{"lone_bytes",
                    "a\xff"
                    "b\x80",
                    "\"a\uFFFDb\uFFFD\""},
        LiteralCase{"truncated_sequences",
                    "\xe2\x82"
                    "A\xc3",
                    "\"\uFFFDA\uFFFD\""},
        LiteralCase{"encoded_surrogate", "\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},
        LiteralCase{"overlong_and_too_large", "\xc0\xaf\xf4\x90\x80\x80",
                    "\"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\""}),
    [](const testing::TestParamInfo<LiteralCase>& info) { return std::string(info.param.name); });

// The page must read every literal back as exactly the value, also in strict code.
TEST(JsStringLiteralInScript, ReadsBackExactlyInStrictCode) {
    if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not on PATH";
    // The second value puts a NUL before "7" and another at the end, so both the long and the
    // short form of NUL are read back.
    const std::string values[] = {
        "",
        "\"\\'\t\n\r"s + '\0' + "7" + '\0',
        "\x01\x7f\u0085 \u00a0\u2028\u2029\u200d\ufeff\ue000\u0378\U0010ffff e\u0301",
        "https://play.ovrin.example/app/orbit-pad?x=</script>&y=${z}`",
        "فارسی 😀",
    };
    // Each literal is followed by a comma; JavaScript ignores the last one, so the array has no
    // extra element.
    std::string script = "\"use strict\";\nconst got = [";
    for (const auto& value : values) script += js_string_literal(value) + ",";
    script +=
        "];\nprocess.stdout.write(got.map((s) => Buffer.from(s, 'utf8').toString('hex')).join(' "
        "'));\n";

    // The script goes through a file of its own, removed on every path.
    struct TempFile {
        // mkstemp replaces the six X in place, so path has to be declared, and thus initialized,
        // before fd.
        char path[40] = "/tmp/js_string_literal_testXXXXXX";
        int fd = mkstemp(path);
        ~TempFile() {
            if (fd >= 0) {
                close(fd);
                std::remove(path);
            }
        }
    } file;
    ASSERT_GE(file.fd, 0);
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // node opens it.
    std::ofstream(file.path, std::ios::binary) << script;
    const std::string command = std::string("node ") + file.path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // A literal that is a syntax error makes node exit with a non-zero status, and the script is
    // then shown.
    ASSERT_EQ(pclose(pipe), 0) << script;

    std::string expected;
    for (const auto& value : values) {
        // Comparing addresses finds the first element. The empty first value adds no digits, so
        // the expected text starts with a space, just as join writes it.
        if (&value != &values[0]) expected += ' ';
        for (unsigned char c : value) {
            static constexpr char HEX[] = "0123456789abcdef";
            expected += HEX[c >> 4];
            expected += HEX[c & 0xF];
        }
    }
    EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace ovrin::bridge
