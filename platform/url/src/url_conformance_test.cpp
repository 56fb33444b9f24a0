// The URL Standard's own test data (urltestdata.json, toascii.json): every case must pass,
// and every accepted href must parse to itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host.h"
#include "ovrin/url.h"

namespace ovrin::url {
namespace {

// OVRIN_SOURCE_DIR has to expand to a string literal, because it is joined with the path text at
// compile time.
const std::filesystem::path kDataDir = OVRIN_SOURCE_DIR "/platform/url/testdata";

// The number of cases in each file as it stands: every case runs and must pass, and a data
// file that lost cases fails too.
constexpr size_t kUrlCases = 866;
constexpr size_t kToAsciiCases = 47;

// A file that cannot be opened gives nullopt, which the tests report with the directory they
// looked in. Malformed JSON makes parse throw instead, and gtest reports that as a failure of the
// test.
std::optional<nlohmann::json> load(const char* name) {
    std::ifstream in(kDataDir / name);
    if (!in) return std::nullopt;
    return nlohmann::json::parse(in);
}

// Values are printed as JSON, so tabs, newlines and other control characters in an input show up
// escaped in the failure text. A case without a base prints null.
std::string describe(const nlohmann::json& c) {
    return "input " + c["input"].dump() + " base " + c.value("base", nlohmann::json()).dump();
}

TEST(UrlConformance, UrlTestData) {
    auto data = load("urltestdata.json");
    ASSERT_TRUE(data) << "no conformance data at " << kDataDir;
    size_t run = 0, passed = 0;
    for (const auto& c : *data) {
        if (!c.is_object()) continue;  // the files' comments
        ++run;
        std::string input = c["input"].get<std::string>();
        std::optional<Url> url;
        // The case is const here, and nlohmann's operator[] on a const object needs the key to
        // exist, so each case must carry "base", even if null.
        if (c["base"].is_null()) {
            url = Url::parse(input);
        } else {
            auto base = Url::parse(c["base"].get<std::string>());
            // A base that is refused fails the case even when the case expects a failure: the data
            // means the input to be refused, not its base. It stays counted in run but not in
            // passed.
            if (!base) {
                ADD_FAILURE() << "base does not parse: " << describe(c);
                continue;
            }
            url = Url::parse(input, *base);
        }
        bool ok;
        std::string why;
        if (c.value("failure", false)) {
            ok = !url;
            if (!ok) why = "accepted as " + url->href();
        } else if (!url) {
            ok = false;
            why = "refused, expected " + c["href"].get<std::string>();
        } else {
            ok = true;
            // A key the case does not list is skipped, so a case without "origin" says nothing
            // about it. Mismatches add up in why, so one report shows all the differing parts.
            auto check = [&](const char* key, const std::string& got) {
                if (c.contains(key) && c[key].get<std::string>() != got) {
                    ok = false;
                    why += std::string(key) + "=" + nlohmann::json(got).dump() + " (want " +
                           c[key].dump() + ") ";
                }
            };
            check("href", url->href());
            check("protocol", url->protocol());
            check("username", url->username());
            check("password", url->password());
            check("host", url->host());
            check("hostname", url->hostname());
            check("port", url->port());
            check("pathname", url->pathname());
            check("search", url->search());
            check("hash", url->hash());
            check("origin", url->origin());
            // The round trip is tried only once the listed parts agree, so its message cannot hide
            // a more basic mismatch.
            if (ok) {
                auto again = Url::parse(url->href());
                if (!again || again->href() != url->href()) {
                    ok = false;
                    why = "href does not round-trip: " + url->href();
                }
            }
        }
        if (ok) {
            ++passed;
        } else {
            ADD_FAILURE() << describe(c) << ": " << why;
        }
    }
    std::cout << "urltestdata: " << passed << " of " << run << " passed\n";
    // The lower bound lets the data file grow without an edit here, while the equality below still
    // demands that whatever ran has passed.
    EXPECT_GE(run, kUrlCases);
    EXPECT_EQ(passed, run);
}

TEST(UrlConformance, ToAscii) {
    auto data = load("toascii.json");
    ASSERT_TRUE(data) << "no conformance data at " << kDataDir;
    size_t run = 0, passed = 0;
    for (const auto& c : *data) {
        if (!c.is_object()) continue;  // the files' comments
        ++run;
        std::string input = c["input"].get<std::string>();
        // The domain is checked through the whole URL parser by placing it as the host of an https
        // URL with a known path behind it.
        auto url = Url::parse("https://" + input + "/x");
        bool ok;
        std::string got = url ? url->hostname() : "(failure)";
        if (c["output"].is_null()) {
            ok = !url;
        } else {
            // The path check catches input that ends the host early: "a/b" would give hostname "a"
            // and pathname "/b/x", not "/x".
            ok =
                url && url->hostname() == c["output"].get<std::string>() && url->pathname() == "/x";
        }
        if (ok) {
            ++passed;
        } else {
            ADD_FAILURE() << "toascii " << c["input"].dump() << ": got " << got << " want "
                          << c["output"].dump();
        }
    }
    std::cout << "toascii: " << passed << " of " << run << " passed\n";
    EXPECT_GE(run, kToAsciiCases);
    EXPECT_EQ(passed, run);
}

// A long domain goes through IDNA in runs of labels: read one label at a time, every domain
// of the data, and mixes of right-to-left and LDH labels, must read as it does whole.
TEST(UrlConformance, ToAsciiLabelByLabel) {
    auto data = load("toascii.json");
    ASSERT_TRUE(data) << "no conformance data at " << kDataDir;
    std::vector<std::string> domains = {
        "1.\u064A",        "\u064A.1a",      "\u064A.a-",    "a-.\u064A",    "a.\u064A.b",
        "\u00E9.1.\u064A", "1.xn--mhb.a",    "xn--mhb.1a",   "a.b.1",        "\u064A.\u00E9",
        "\u064A.\u00E91",  "1\u00E9.\u064A", "1.\u05D0.2.a", "\u05D0.\u0661"};
    for (const auto& c : *data) {
        if (c.is_object()) domains.push_back(c["input"].get<std::string>());
    }
    for (const auto& domain : domains) {
        // The two readings are compared with each other and not with the data's "output", which
        // the ToAscii test covers. Domains that are expected to be refused are therefore useful
        // here too.
        EXPECT_EQ(detail::domain_to_ascii(domain, 1), detail::domain_to_ascii(domain)) << domain;
    }
}

}  // namespace
}  // namespace ovrin::url
