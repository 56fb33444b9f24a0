/*
 * Checks the escaping, the reduction to a path and the assembled address, which is also parsed
 * back with the URL parser. Expected texts are literals, apart from the base address, which comes
 * from the build settings.
 */
#include "url/address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ovrin/build_settings.h"
#include "ovrin/url.h"

namespace ovrin::signin {
namespace {

TEST(Address, PercentEncodeKeepsOnlyUnreserved) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"a b/c", "a%20b%2Fc"},
        {"A-Z_9.~", "A-Z_9.~"},
        {"/app/orbit-pad?standalone=1&sv=1.0.0.3",
         "%2Fapp%2Forbit-pad%3Fstandalone%3D1%26sv%3D1.0.0.3"},
        {"\xD8\xA7", "%D8%A7"},
        {"", ""},
        {"%+*'!", "%25%2B%2A%27%21"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in), c.out) << c.in;
    // The explicit length keeps the NUL byte, at which a plain C string would end. 0xFF covers the
    // top of the byte range.
    EXPECT_EQ(percent_encode(std::string("\0\xFF", 2)), "%00%FF");
}

// The input's host is dropped, not compared, so an address on another host keeps its path and
// query. Text before the first "/", "?" or "#" is treated as a host even without a scheme, which
// is why "a/b" gives "/b".
TEST(Address, SafeNextPathStaysOnTheOrigin) {
    struct Case {
        const char* in;
        const char* out;
    } const cases[] = {
        {"https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3",
         "/app/orbit-pad?standalone=1&sv=1.0.0.3"},
        {"http://evil.example/app/orbit-pad?standalone=1&sv=1.0.0.3",
         "/app/orbit-pad?standalone=1&sv=1.0.0.3"},
        {"https://play.ovrin.example", "/"},
        {"https://play.ovrin.example?x=1", "/?x=1"},
        {"https://play.ovrin.example#top", "/#top"},
        {"https://play.ovrin.example//other/x", "/other/x"},
        {"/a/b", "/a/b"},
        {"///a", "/a"},
        {"a/b", "/b"},
        {"a?b", "/?b"},
        {"word", "/"},
        {"javascript:alert(1)", "/"},
        {"x://y://z/w", "/z/w"},
        {"  /a/b \n", "/a/b"},
        {"\xE3\x80\x80/a\xC2\xA0", "/a"},
        {"", "/"},
        {"//", "/"},
        // The URL parser's reading decides: these would leave the origin.
        {"/\\evil.example/x", "/"},
        {"https://h/\\\\evil.example", "/"},
        {"/\t/evil.example", "/"},
        {"/\n/evil.example", "/"},
        {"/\\\t\\evil.example", "/"},
        // ... and these stay on it.
        {"/a\\b", "/a\\b"},
        {"/a//b", "/a//b"},
        {"/?next=//evil.example", "/?next=//evil.example"},
        {"/#//evil.example", "/#//evil.example"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_next_path(c.in), c.out) << c.in;
}

TEST(Address, SessionUrlEscapesBothValuesWhole) {
    const std::string base(settings::SIGNIN_BASE_URL);
    EXPECT_EQ(
        session_url("T-1", "/app/orbit-pad?standalone=1&sv=1.0.0.3"),
        base +
            "/api/sso/session?ticket=T-1&next=%2Fapp%2Forbit-pad%3Fstandalone%3D1%26sv%3D1.0.0.3");
    // The empty pair checks that both parameters are still present when their values are empty.
    for (auto [ticket, next] : {std::pair{"a&next=/evil?x#y", "/p?q=1&r=2#h"}, std::pair{"", ""},
                                std::pair{"?&#=", "&&??##"}}) {
        std::string address = session_url(ticket, next);
        // The values bring their own "?", "&" and "#". Exactly one "?" and one "&" may remain,
        // those that session_url writes itself, or a value could add a parameter or start a
        // fragment.
        EXPECT_EQ(std::count(address.begin(), address.end(), '?'), 1) << address;
        EXPECT_EQ(std::count(address.begin(), address.end(), '&'), 1) << address;
        EXPECT_EQ(address.find('#'), std::string::npos) << address;
        auto url = url::Url::parse(address);
        ASSERT_TRUE(url) << address;
        // This needs the base address to be a bare origin: a path or trailing slash in it would
        // fail the comparison.
        EXPECT_EQ(url->origin(), base);
        EXPECT_EQ(url->pathname(), "/api/sso/session");
        EXPECT_EQ(url->query_param("ticket"), std::string(ticket));
        EXPECT_EQ(url->query_param("next"), std::string(next));
    }
}

}  // namespace
}  // namespace ovrin::signin
