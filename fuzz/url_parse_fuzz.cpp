// The URL parser on hostile addresses: no crash, and every URL it makes serializes to
// printable ASCII that parses back to the same URL.
#include <string>

#include "fuzz_check.h"
#include "ovrin/url.h"

using ovrin::url::Url;

namespace {

void check(const Url& url) {
    const std::string href = url.href();
    for (unsigned char c : href) OVRIN_FUZZ_CHECK(c >= 0x20 && c < 0x7F, href);

    const auto again = Url::parse(href);
    OVRIN_FUZZ_CHECK(again.has_value(), href);
    OVRIN_FUZZ_CHECK(again->href() == href, href + " -> " + again->href());

    // The getters rebuild parts of the same text.
    OVRIN_FUZZ_CHECK(href.compare(0, url.protocol().size(), url.protocol()) == 0, href);
    OVRIN_FUZZ_CHECK(href.size() >= url.search().size() + url.hash().size(), href);
    OVRIN_FUZZ_CHECK(url.has_host() || url.hostname().empty(), href);
    (void)url.origin();
    (void)url.query_param("next");

    // A parameter set from the outside stays confined to the query.
    Url changed = url;
    changed.set_query_param("next", href);
    OVRIN_FUZZ_CHECK(changed.query_param("next") == href, href);
    OVRIN_FUZZ_CHECK(changed.origin() == url.origin(), href);
    OVRIN_FUZZ_CHECK(changed.pathname() == url.pathname(), href);
    const auto reread = Url::parse(changed.href());
    OVRIN_FUZZ_CHECK(reread && reread->query_param("next") == href, changed.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = ovrin::fuzz::as_text(data, size);
    if (auto url = Url::parse(text)) check(*url);

    // "input\nbase": the input read against the base.
    const auto fields = ovrin::fuzz::split_first_line(text);
    if (fields.has_second) {
        if (auto base = Url::parse(fields.second)) {
            if (auto url = Url::parse(fields.first, *base)) check(*url);
        }
    }
    return 0;
}
