#include "ovrin/url_pattern.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ovrin/build_settings.h"

namespace ovrin::url {
namespace {

using C = UrlPattern::Component;

std::array<std::string, 8> components(const UrlPattern& p) {
    std::array<std::string, 8> out;
    for (size_t i = 0; i < 8; ++i) out[i] = p.pattern(static_cast<C>(i));
    return out;
}

struct SplitCase {
    const char* text;
    std::array<std::string, 8> expected;  // protocol .. hash
};

TEST(UrlPattern, ConstructorStringSplitsIntoComponents) {
    const SplitCase cases[] = {
        {"https://example.com/:category/*",
         {"https", "*", "*", "example.com", "", "/:category/*", "*", "*"}},
        {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
         {"http{s}?", "*", "*", "{:subdomain.}?shop.example", "", "/products/:id([0-9]+)", "",
          "reviews"}},
        // Any port only when written; the default port is the empty pattern.
        {"https://*:*", {"https", "*", "*", "*", "*", "*", "*", "*"}},
        {"https://example.com:443/x", {"https", "*", "*", "example.com", "", "/x", "*", "*"}},
        {"https://example.com:8443", {"https", "*", "*", "example.com", "8443", "*", "*", "*"}},
        {"https://user\\:pw@example.com?q",
         {"https", "user", "pw", "example.com", "", "/", "q", "*"}},
        // Unescaped, ":pw" is a named group of the username.
        {"https://user:pw@example.com",
         {"https", "user:pw", "*", "example.com", "", "*", "*", "*"}},
        // A ":" inside a named group is not a port prefix, nor one inside IPv6 brackets.
        {"https://a.c:hmm.example.com:8080",
         {"https", "*", "*", "a.c:hmm.example.com", "8080", "*", "*", "*"}},
        {"http://[\\:\\:1]:8080/", {"http", "*", "*", "[\\:\\:1]", "8080", "/", "*", "*"}},
        // "data:text" would read as a named group ":text"; an escaped ":" ends the protocol.
        {"data\\:text/plain,*", {"data", "*", "*", "", "", "text/plain,*", "*", "*"}},
        // Fixed text is canonicalized like the URL parser would.
        {"HTTPS://EXAMPLE.com/a b", {"https", "*", "*", "example.com", "", "/a%20b", "*", "*"}},
        {"http://\xF0\x9F\x9A\xB2.com/", {"http", "*", "*", "xn--h78h.com", "", "/", "*", "*"}},
    };
    for (const auto& c : cases) {
        auto pattern = UrlPattern::parse(c.text);
        ASSERT_TRUE(pattern.ok()) << c.text << ": " << pattern.error();
        EXPECT_EQ(components(*pattern), c.expected) << c.text;
    }
}

struct MatchCase {
    const char* pattern;
    const char* input;
    bool matches;
};

TEST(UrlPattern, MatchesComponentByComponent) {
    const MatchCase cases[] = {
        {"https://example.com/:category/*", "https://example.com/products/", true},
        {"https://example.com/:category/*", "https://example.com/blog/our-greatest-product-ever",
         true},
        {"https://example.com/:category/*", "https://example.com/", false},
        {"https://example.com/:category/*", "http://example.com/products/", false},
        {"https://example.com/:category/*", "https://example.com:8443/blog/x", false},
        {"https://example.com/:category/*", "https://example.com:443/a/b", true},
        {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
         "https://shop.example/products/74205#reviews", true},
        {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
         "https://kathryn@voyager.shop.example/products/74656#reviews", true},
        {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
         "http://insecure.shop.example/products/1701#reviews", true},
        {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
         "https://shop.example/products/2000", false},
        {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
         "https://nx.shop.example/products/01?speed=5#reviews", false},
        {"http{s}?://{:subdomain.}?shop.example/products/:id([0-9]+)#reviews",
         "https://shop.example/products/chair#reviews", false},
        // Modifiers on named groups, with the pathname's automatic "/" prefix.
        {"https://h/products/:id?", "https://h/products", true},
        {"https://h/products/:id?", "https://h/products/2", true},
        {"https://h/products/:id?", "https://h/products/", false},
        {"https://h/a/:rest+", "https://h/a/b/c", true},
        {"https://h/a/:rest+", "https://h/a", false},
        {"https://h/a/:rest*", "https://h/a", true},
        {"https://h/blog/:title", "https://h/blog/2012/02", false},
        {"https://h/:id(\\d{2,3})", "https://h/123", true},
        {"https://h/:id(\\d{2,3})", "https://h/1234", false},
        // A segment wildcard stops at the component's delimiter; "*" does not.
        {"https://:sub.example.com", "https://a.b.example.com/", false},
        {"https://*.example.com", "https://a.b.example.com/", true},
        {"https://*.example.com", "https://example.com/", false},
        // An input that is not an absolute URL never matches.
        {"https://*", "/relative", false},
        {"https://*", "https://exa mple.com/", false},
    };
    for (const auto& c : cases) {
        auto pattern = UrlPattern::parse(c.pattern);
        ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error();
        EXPECT_EQ(pattern->test(std::string_view(c.input)), c.matches)
            << c.pattern << " vs " << c.input;
    }
}

TEST(UrlPattern, RefusesWhatDoesNotCompile) {
    using namespace std::string_view_literals;
    for (std::string_view text : std::initializer_list<std::string_view>{
             "example.com/*",                 // no protocol and no base URL
             "https://example.com/:id(",      // unterminated regexp group
             "https://example.com/(?x)",      // a group may not begin with "?"
             "https://h/:a/:a",               // duplicate group name
             "https://h/{a",                  // unclosed group
             "https://exa mple.com",          // a forbidden host code point
             "https://\xC3\xA9\0.example"sv,  // one after a label that needs mapping
             "https://h:99999",               // port out of range
             "https://h/(a(b)",               // nested group must be (?...)
             "https://h/([)",                 // not a regular expression
             "htt p://h",                     // not a scheme
             "http://[::1]/",                 // IPv6 colons must be escaped in a pattern
             // Counts and group numbers too long for the regexp engine to read safely.
             "https://h/:id(a{99999999999999999999})",
             "https://h/:id(a{1,77777777777777777777})",
             "https://h/:id(\\77777777777777777777)",
         }) {
        EXPECT_FALSE(UrlPattern::parse(text).ok()) << text;
        EXPECT_FALSE(UrlPattern::compile_remote(text).ok()) << text;
    }
}

TEST(UrlPattern, RemotePatternWildcardsWhatTheTextLeavesOpen) {
    struct Case {
        const char* text;
        std::array<std::string, 8> expected;
    } const cases[] = {
        {"https://play.ovrin.example",
         {"https", "*", "*", "play.ovrin.example", "", "*", "*", "*"}},
        {"https://h/", {"https", "*", "*", "h", "", "*", "*", "*"}},
        {"https://h/app?#", {"https", "*", "*", "h", "", "/app", "*", "*"}},
        {"https://h/app?x=1", {"https", "*", "*", "h", "", "/app", "x=1", "*"}},
    };
    for (const auto& c : cases) {
        auto pattern = UrlPattern::compile_remote(c.text);
        ASSERT_TRUE(pattern.ok()) << c.text << ": " << pattern.error();
        EXPECT_EQ(components(*pattern), c.expected) << c.text;
    }
}

// The capability's three remote patterns, from the build settings.
TEST(UrlPattern, CapabilityRemotePatterns) {
    const std::string origin(settings::SIGNIN_BASE_URL);
    const std::string sibling(settings::SIBLING_SERVICE_ORIGIN);
    const std::string maker(settings::MAKER_DOMAIN);
    const std::string web_host(settings::WEB_HOST);
    const std::string sibling_host = sibling.substr(sizeof("https://") - 1);
    std::vector<UrlPattern> patterns;
    for (const std::string& text : {origin, sibling, "https://*." + maker}) {
        auto p = UrlPattern::compile_remote(text);
        ASSERT_TRUE(p.ok()) << text << ": " << p.error();
        patterns.push_back(std::move(*p));
    }
    struct Case {
        std::string address;
        std::array<bool, 3> admitted;  // by pattern 1, 2, 3
    } const cases[] = {
        {"https://" + web_host + "/app/orbit-pad?standalone=1&sv=1.0.0.3", {true, false, true}},
        {"https://" + web_host, {true, false, true}},
        {"https://" + web_host + ":443/x", {true, false, true}},
        {"https://" + web_host + "/any/path?q=1#frag", {true, false, true}},
        {"https://" + web_host + "/..%2f..//x?#", {true, false, true}},
        {"https://" + sibling_host + "/login", {false, true, true}},
        {"http://" + web_host + "/app", {false, false, false}},
        {"https://" + web_host + ":8443/app", {false, false, false}},
        {"https://" + web_host + ":80/app", {false, false, false}},
        {"https://" + maker + "/", {false, false, false}},
        {"https://x.y." + maker + "/deep?x#y", {false, false, true}},
        {"https://" + maker + ".evil.example/", {false, false, false}},
        {"https://evil" + maker + "/", {false, false, false}},
        {"https://" + web_host + ".evil.example/", {false, false, false}},
        {"https://user:pw@" + web_host + "/", {true, false, true}},
        {"wss://" + web_host + "/", {false, false, false}},
        // The engine reads these hosts as the platform's host, and so does the check.
        {"https://" + web_host + "./", {false, false, false}},
        {"HTTPS://PLAY.OVRIN.EXAMPLE/",
         {web_host == "play.ovrin.example", false, maker == "ovrin.example"}},
        {"https:\\\\" + web_host + "\\app", {true, false, true}},
        {"https://x\t." + maker + "/", {false, false, true}},
        {"not a url", {false, false, false}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(patterns[i].test(std::string_view(c.address)), c.admitted[i])
                << "pattern " << i + 1 << " vs " << c.address;
        }
    }
}

TEST(UrlPattern, LongInputsStayLinear) {
    auto wide = UrlPattern::parse("https://*.example.com/a/:x+/*");
    auto regex = UrlPattern::parse("https://h/:id(\\d+)");
    ASSERT_TRUE(wide.ok() && regex.ok());
    std::string path;
    for (int i = 0; i < 100000; ++i) path += "/aa";
    EXPECT_TRUE(wide->test(std::string_view("https://x.example.com/a" + path)));
    EXPECT_FALSE(wide->test(std::string_view("https://x.example.com/b" + path)));
    // A custom regexp meets a long component with a refusal, not a deep recursion.
    EXPECT_TRUE(regex->test(std::string_view("https://h/12345")));
    EXPECT_FALSE(regex->test(std::string_view("https://h/" + std::string(50000, '1'))));
}

}  // namespace
}  // namespace ovrin::url
