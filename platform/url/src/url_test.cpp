#include "ovrin/url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ovrin/percent.h"

namespace ovrin::url {
namespace {

TEST(Url, GettersFollowTheUrlApi) {
    auto url = Url::parse("  HTTPS://us%65r:p@ss@Play.Ovrin.Example:443/a/./b/../c?x=1 2#f`g\n");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://us%65r:p%40ss@play.ovrin.example/a/c?x=1%202#f%60g");
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "us%65r");
    EXPECT_EQ(url->password(), "p%40ss");
    EXPECT_EQ(url->host(), "play.ovrin.example");
    EXPECT_EQ(url->hostname(), "play.ovrin.example");
    EXPECT_EQ(url->port(), "");
    EXPECT_EQ(url->port_number(), std::nullopt);
    EXPECT_EQ(url->pathname(), "/a/c");
    EXPECT_EQ(url->search(), "?x=1%202");
    EXPECT_EQ(url->hash(), "#f%60g");
    EXPECT_EQ(url->origin(), "https://play.ovrin.example");
    EXPECT_TRUE(url->has_host());

    auto other = Url::parse("https://play.ovrin.example:8443");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->host(), "play.ovrin.example:8443");
    EXPECT_EQ(other->port_number(), 8443);
    EXPECT_EQ(other->origin(), "https://play.ovrin.example:8443");

    auto opaque = Url::parse("mailto:Someone@Example.com");
    ASSERT_TRUE(opaque);
    EXPECT_FALSE(opaque->has_host());
    EXPECT_EQ(opaque->pathname(), "Someone@Example.com");
    EXPECT_EQ(opaque->origin(), "null");
}

TEST(Url, EqualityComparesSerializations) {
    EXPECT_EQ(*Url::parse("https://H/a/../b"), *Url::parse("https://h:443/b"));
    EXPECT_FALSE(*Url::parse("https://h/b") == *Url::parse("https://h/b#"));
}

TEST(Url, QueryParametersLikeUrlSearchParams) {
    struct Case {
        const char* url;
        const char* name;
        const char* value;
        const char* href;
    } const cases[] = {
        {"https://h/p?a=1&b=2&a=3", "a", "x", "https://h/p?a=x&b=2"},
        {"https://h/p", "ticket", "t 1&2=3", "https://h/p?ticket=t+1%262%3D3"},
        {"https://h/p?keep=%7E#frag", "next", "/app?x=1",
         "https://h/p?keep=%7E&next=%2Fapp%3Fx%3D1#frag"},
        {"https://h/p?", "n", "\xD8\xA7", "https://h/p?n=%D8%A7"},
        {"https://h/p?a+b=c%20d", "z", "", "https://h/p?a+b=c+d&z="},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.url);
        ASSERT_TRUE(url) << c.url;
        url->set_query_param(c.name, c.value);
        EXPECT_EQ(url->href(), c.href) << c.url;
        EXPECT_EQ(url->query_param(c.name), std::string(c.value)) << c.url;
        auto again = Url::parse(url->href());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->query_param(c.name), std::string(c.value));
    }
    auto url = Url::parse("https://h/?a=1&a=2&b");
    EXPECT_EQ(url->query_param("a"), "1");
    EXPECT_EQ(url->query_param("b"), "");
    EXPECT_EQ(url->query_param("c"), std::nullopt);
    EXPECT_EQ(Url::parse("https://h/")->query_param("a"), std::nullopt);
}

TEST(Percent, EncodeSetsAndDecoding) {
    const std::string all = " \"#$%&'()+,/:;<=>?@[\\]^`{|}~!\x7F\xC3\xA9";
    struct Case {
        EncodeSet set;
        const char* expected;
    } const cases[] = {
        {EncodeSet::C0Control, " \"#$%&'()+,/:;<=>?@[\\]^`{|}~!%7F%C3%A9"},
        {EncodeSet::Fragment, "%20%22#$%&'()+,/:;%3C=%3E?@[\\]^%60{|}~!%7F%C3%A9"},
        {EncodeSet::Query, "%20%22%23$%&'()+,/:;%3C=%3E?@[\\]^`{|}~!%7F%C3%A9"},
        {EncodeSet::SpecialQuery, "%20%22%23$%&%27()+,/:;%3C=%3E?@[\\]^`{|}~!%7F%C3%A9"},
        {EncodeSet::Path, "%20%22%23$%&'()+,/:;%3C=%3E%3F@[\\]%5E%60%7B|%7D~!%7F%C3%A9"},
        {EncodeSet::Userinfo,
         "%20%22%23$%&'()+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!%7F%C3%A9"},
        {EncodeSet::Component,
         "%20%22%23%24%25%26'()%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~!%7F%C3%A9"},
        {EncodeSet::FormUrlencoded,
         "%20%22%23%24%25%26%27%28%29%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%21%"
         "7F%C3%A9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_encode(all, c.set), c.expected) << static_cast<int>(c.set);
        EXPECT_EQ(percent_decode(c.expected), all) << static_cast<int>(c.set);
    }
    EXPECT_EQ(percent_encode(std::string("a\0b", 3), EncodeSet::C0Control), "a%00b");
    // Anything that is not "%" and two hex digits is kept as it is.
    EXPECT_EQ(percent_decode("%zz%4%%41%"), "%zz%4%A%");
    EXPECT_EQ(percent_decode("%c3%A9"), "\xC3\xA9");
}

TEST(Url, HostsThroughIdnaAndNumberForms) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view input;
        const char* host;  // nullptr: refused
    } const cases[] = {
        {"https://B\xC3\xBC"
         "cher.example/",
         "xn--bcher-kva.example"},
        {"https://%42%C3%BCcher.example/", "xn--bcher-kva.example"},
        {"https://faß.example/", "xn--fa-hia.example"},  // non-transitional
        {"https://\xEF\xBC\xA1\xE3\x80\x82"
         "b/",
         "a.b"},  // fullwidth A, ideographic full stop
        // A symbol that IDNA2008 disallows and UTS #46 keeps.
        {"https://\xF0\x9F\x9A\xB2.com/", "xn--h78h.com"},
        // The hyphen rules are off, as in the engine.
        {"https://-\xC3\xA9/", "xn----bga"},
        {"https://\xC3\xA9-/", "xn----9fa"},
        {"https://a\xC3\xA9--x/", "xn--a--x-bpa"},
        {"https://ab--c/", "ab--c"},
        // ... and so are their A-labels, which is how such hosts serialize.
        {"https://xn----bga/", "xn----bga"},
        {"https://XN---WS-NE4B/", "xn---ws-ne4b"},
        // A label that starts with a digit may stand before a right-to-left one, not after.
        {"https://1.\xD9\x8A/", "1.xn--mhb"},
        {"https://\xD9\x8A.1a/", nullptr},
        {"https://\xD9\x8A.a-/", nullptr},
        {"https://0x7f.1/", "127.0.0.1"},
        {"https://2130706433/", "127.0.0.1"},
        {"https://0177.0.0.1./", "127.0.0.1"},
        {"https://[0:0::1]/", "[::1]"},
        {"https://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]"},
        {"https://4294967296/", nullptr},
        {"https://1.2.3.4.5/", nullptr},
        {"https://a.0x/", nullptr},  // "0x" is a number, so the host must be IPv4
        {"https://x.09/", nullptr},
        {"https://xn--a/", nullptr},
        {"https://a%00b/", nullptr},
        {"https://a%2Fb/", nullptr},
        {"https://\xE2\x80\x8C/", nullptr},  // a lone ZWNJ
        // A NUL or other forbidden code point fails the host, in a label that needs mapping
        // too: nothing after it may be cut off.
        {"https://\0\xEF\xBD\x90\xEF\xBD\x8C\xEF\xBD\x81\xEF\xBD\x99.ovrin.example/"sv, nullptr},
        {"https://%00\xEF\xBD\x90\xEF\xBD\x8C\xEF\xBD\x81\xEF\xBD\x99.ovrin.example/", nullptr},
        {"https://\xC3\xA9\0.ovrin.example/"sv, nullptr},
        {"https://\xC3\xA9%7F.ovrin.example/", nullptr},
        {"https://\xC3\xA9%25.ovrin.example/", nullptr},
        {"https://\xEF\xBC\x8F\xC3\xA9.example/", nullptr},  // a fullwidth solidus maps to "/"
        {"non-special://A%2Fb/", "A%2Fb"},
    };
    for (const auto& c : cases) {
        auto url = Url::parse(c.input);
        if (!c.host) {
            EXPECT_FALSE(url) << c.input << " gave " << url->href();
        } else if (url) {
            EXPECT_EQ(url->hostname(), c.host) << c.input;
        } else {
            ADD_FAILURE() << c.input << " refused";
        }
    }
}

// No byte string may crash the parser, loop or read out of bounds (the sanitizer build runs
// this too); whatever it accepts must read back as the same href.
TEST(Url, HostileInputs) {
    std::vector<std::string> corpus = {
        std::string(1 << 20, 'a'),
        "https://" + std::string(1 << 20, 'a') + ".example/",
        "https://h/" + std::string(1 << 20, '/'),
        "https://h" + std::string(100000, ':'),
        "https://h:" + std::string(10000, '9') + "/",
        "https://h:65536/",
        "https://h:0000000000000000000443/",
        "https://[" + std::string(10000, ':') + "]/",
        "https://[1:2:3:4:5:6:7:8:9]/",
        "https://[::1.2.3.4.5]/",
        "https://[1::2::3]/",
        "https://[::ffff:1.2.3.256]/",
        "https://[",
        "https://]",
        "https://" + std::string(3000, '1') + "/",
        "https://0x" + std::string(5000, 'f') + "/",
        "https://1.1.1." + std::string(1000, '0') + "1/",
        "https://h/" + std::string(std::string(30000, '.').size(), '.'),
        std::string("https://h/a\0b", 13),
        std::string("\0\0\0https://h/\0", 15),
        "https://h/\xFF\xFE\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x28\x8C\xBC",
        "https://\xFF\xFE.example/",
        "https://\xED\xA0\x80/",  // an encoded surrogate
        "file:" + std::string(50000, '\\'),
        "file://C|/..\\..\\..",
        "mailto:" + std::string(100000, ' ') + "x",
        "https://h/?" + std::string(100000, '%'),
        "https://h/#" + std::string(100000, '#'),
        "https://" + std::string(10000, '@') + "h/",
    };
    std::string dots = "https://h";
    for (int i = 0; i < 10000; ++i) dots += "/..";
    corpus.push_back(dots + "/x");
    std::string escapes = "https://h/";
    for (int i = 0; i < 5000; ++i) escapes += "%25";
    corpus.push_back(escapes);
    // Long domains through IDNA: many labels that grow when encoded, and right-to-left ones.
    std::string labels = "https://", bidi_labels = "https://";
    for (int i = 0; i < 30000; ++i) labels += "\xC3\xA9.";
    for (int i = 0; i < 6000; ++i) bidi_labels += "\xD9\x8A.b\xC3\xA9.";
    corpus.push_back(labels + "example/");
    corpus.push_back(bidi_labels + "example/");
    std::string host_escapes = "https://";
    for (int i = 0; i < 5000; ++i) host_escapes += "%2";
    corpus.push_back(host_escapes + "/");

    // Random strings over the characters that steer the parser.
    const std::string alphabet =
        "aZ09:/\\?#@[].%2eE-+ \t\x01\x7F\xC3\xA9\xFF"
        "xn--fil";
    std::mt19937 rng(1234);
    for (int i = 0; i < 20000; ++i) {
        std::string s = (i % 3 == 0) ? "https://" : (i % 3 == 1) ? "file:" : "";
        int len = static_cast<int>(rng() % 40);
        for (int k = 0; k < len; ++k) s.push_back(alphabet[rng() % alphabet.size()]);
        corpus.push_back(std::move(s));
    }

    auto base = Url::parse("https://base.example/dir/file?q#f");
    auto start = std::chrono::steady_clock::now();
    for (const auto& input : corpus) {
        for (auto url : {Url::parse(input), Url::parse(input, *base)}) {
            if (!url) continue;
            std::string href = url->href();
            auto again = Url::parse(href);
            ASSERT_TRUE(again) << "href does not parse again: " << href.substr(0, 200);
            EXPECT_EQ(again->href(), href) << "from input " << input.substr(0, 200);
        }
    }
    EXPECT_EQ(Url::parse(dots + "/x")->pathname(), "/x");
    EXPECT_TRUE(Url::parse(bidi_labels + "example/"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

}  // namespace
}  // namespace ovrin::url
