// The URL Standard's own test data (urltestdata.json, toascii.json), with a floor on the
// pass count so that a regression shows, and a round trip of every accepted href.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "host.h"
#include "ovrin/url.h"

namespace ovrin::url {
namespace {

const std::filesystem::path kDataDir = OVRIN_SHARED_DIR "/conformance";

// Raised whenever the parser gets better; a drop below it fails the suite.
constexpr int kUrlCasesPassing = 864;
constexpr int kToAsciiCasesPassing = 44;

// libidn2 applies IDNA2008's DISALLOWED to symbols that UTS #46 keeps (its "NV8" code
// points, such as U+2603 and U+2020), and caps a label at 63 bytes, which the URL Standard
// does not. Such hosts are refused, never read differently.
const std::map<std::string, std::string> kKnownFailures = {
    {"ftp://%e2%98%83", "U+2603 is NV8"},
    {"https://%e2%98%83", "U+2603 is NV8"},
    {"a\u2020--", "U+2020 is NV8"},
    {"-\u2020", "U+2020 is NV8"},
    {"x01234567890123456789012345678901234567890123456789012345678901\u2020",
     "U+2020 is NV8, and the label is longer than 63 bytes"},
};

bool known_failure(const std::string& input) {
    return kKnownFailures.count(input) > 0;
}

std::optional<nlohmann::json> load(const char* name) {
    std::ifstream in(kDataDir / name);
    if (!in) return std::nullopt;
    return nlohmann::json::parse(in);
}

std::string describe(const nlohmann::json& c) {
    return "input " + c["input"].dump() + " base " + c.value("base", nlohmann::json()).dump();
}

TEST(UrlConformance, UrlTestData) {
    auto data = load("urltestdata.json");
    if (!data) GTEST_SKIP() << "no conformance data at " << kDataDir;
    int passed = 0, failed = 0;
    for (const auto& c : *data) {
        if (!c.is_object()) continue;
        std::string input = c["input"].get<std::string>();
        std::optional<Url> url;
        if (c["base"].is_null()) {
            url = Url::parse(input);
        } else {
            auto base = Url::parse(c["base"].get<std::string>());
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
        } else if (!known_failure(input)) {
            ++failed;
            ADD_FAILURE() << describe(c) << ": " << why;
        }
    }
    std::cout << "urltestdata: " << passed << " passed, " << failed << " failed\n";
    EXPECT_GE(passed, kUrlCasesPassing);
}

TEST(UrlConformance, ToAscii) {
    auto data = load("toascii.json");
    if (!data) GTEST_SKIP() << "no conformance data at " << kDataDir;
    int passed = 0, failed = 0;
    for (const auto& c : *data) {
        if (!c.is_object()) continue;
        std::string input = c["input"].get<std::string>();
        auto url = Url::parse("https://" + input + "/x");
        bool ok;
        std::string got = url ? url->hostname() : "(failure)";
        if (c["output"].is_null()) {
            ok = !url;
        } else {
            ok =
                url && url->hostname() == c["output"].get<std::string>() && url->pathname() == "/x";
        }
        if (ok) {
            ++passed;
        } else if (!known_failure(input)) {
            ++failed;
            ADD_FAILURE() << "toascii " << c["input"].dump() << ": got " << got << " want "
                          << c["output"].dump();
        }
    }
    std::cout << "toascii: " << passed << " passed, " << failed << " failed\n";
    EXPECT_GE(passed, kToAsciiCasesPassing);
}

}  // namespace
}  // namespace ovrin::url
