/*
 * Compares the embedded page with the frontend folder's file and checks that lookups answer
 * nothing for near-miss keys or damaged bodies. The source file is read from OVRIN_FRONTEND_DIR
 * when the tests run, so that folder must still be there.
 */
#include "ovrin/context/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace ovrin::context {
namespace {

std::string read_page() {
    // Binary mode keeps the bytes exact. A file that cannot be opened reads as an empty string,
    // which the test below rejects before it compares anything.
    std::ifstream in(OVRIN_FRONTEND_DIR "/index.html", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedAssets, HoldTheFallbackPageCompressed) {
    const AssetTable table = embedded_assets();
    ASSERT_EQ(table.entries.size(), 1u);
    ASSERT_EQ(table.entries.begin()->first, "/index.html");
    const std::string page = read_page();
    ASSERT_FALSE(page.empty());
    EXPECT_LT(table.entries.begin()->second.size(), page.size());

    // Every lookup answers the page's exact bytes, and leaves the stored body as it was.
    const std::vector<std::uint8_t> stored(table.entries.begin()->second.begin(),
                                           table.entries.begin()->second.end());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(get_asset(table, "/index.html"), page);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), table.entries.begin()->second.begin()));
}

TEST(EmbeddedAssets, AnswerNothingForAnyOtherKey) {
    const AssetTable table = embedded_assets();
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL in "/index.html\0" as part of the key; as a plain C string it
    // would end there and match the real page.
    for (std::string_view key :
         {"index.html"sv, "/Index.html"sv, "/INDEX.HTML"sv, "/index.htm"sv, "/index.html "sv,
          "//index.html"sv, "/./index.html"sv, "/index.html/"sv, "/index.html\0"sv, "/"sv, ""sv,
          "/../dist-stub/index.html"sv}) {
        EXPECT_FALSE(get_asset(table, key)) << '"' << key << '"';
    }
}

TEST(EmbeddedAssets, FallbackPageIsABlankDocument) {
    const std::string page = read_page();
    EXPECT_TRUE(page.starts_with("<!doctype html>\n<!--\n"));
    EXPECT_TRUE(page.ends_with("\n-->\n<html><body></body></html>\n"));
    // With the fixed start and end, the line count leaves only the text inside the comment free to
    // vary.
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 10);
    EXPECT_EQ(page.find('\r'), std::string::npos);
    for (const char* absent : {"<script", "<style", "<title", "<link", "<img"}) {
        EXPECT_EQ(page.find(absent), std::string::npos) << absent;
    }
}

TEST(EmbeddedAssets, ABrokenBodyAnswersNothing) {
    static const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0x00, 0x12};
    const AssetTable embedded = embedded_assets();
    const auto body = embedded.entries.at("/index.html");
    std::vector<std::uint8_t> trailing(body.begin(), body.end());
    trailing.push_back(0);
    // One byte too few leaves the decoder asking for input, and the extra byte above is left over
    // after the stream ends: two separate failure paths.
    const std::vector<std::uint8_t> truncated(body.begin(), body.end() - 1);

    AssetTable table;
    // The table holds spans, so the arrays and vectors must outlive it and must not be resized
    // from here on.
    table.entries["/garbage"] = garbage;
    table.entries["/trailing"] = trailing;
    table.entries["/truncated"] = truncated;
    for (const char* key : {"/garbage", "/trailing", "/truncated"}) {
        EXPECT_FALSE(get_asset(table, key)) << key;
    }
}

}  // namespace
}  // namespace ovrin::context
