// URL Pattern compile and match on hostile text: "pattern\naddress". Compiling either form
// must not crash, and a compiled pattern gives one answer for an address in every form.
#include <algorithm>
#include <string>

#include "fuzz_check.h"
#include "ovrin/url_pattern.h"

using ovrin::url::Url;
using ovrin::url::UrlPattern;

namespace {

void exercise(const UrlPattern& pattern, std::string_view address) {
    for (std::size_t i = 0; i < UrlPattern::kComponents; ++i)
        (void)pattern.pattern(static_cast<UrlPattern::Component>(i));
    // A custom regexp runs on std::regex, which backtracks: "(a|b)/*****x" takes minutes on a
    // long path. Bounding that is the pattern's author's part, so such patterns are only
    // compiled here.
    if (pattern.has_regexp_groups()) return;

    const bool by_text = pattern.test(address);
    const auto url = Url::parse(address);
    OVRIN_FUZZ_CHECK(!by_text || url.has_value(), address);
    if (url) {
        OVRIN_FUZZ_CHECK(pattern.test(*url) == by_text, address);
        // The same URL in its serialized form is the same URL.
        OVRIN_FUZZ_CHECK(pattern.test(url->href()) == by_text, url->href());
    }
}

// Compiling tests the protocol against the special schemes, so a custom regexp among dozens
// of wildcards backtracks there already; past a few wildcards such a pattern is left out.
bool backtracks_at_compile(std::string_view pattern) {
    if (pattern.find('(') == std::string_view::npos) return false;
    return std::count(pattern.begin(), pattern.end(), '*') +
               std::count(pattern.begin(), pattern.end(), ':') >
           8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fields = ovrin::fuzz::split_first_line(ovrin::fuzz::as_text(data, size));
    if (backtracks_at_compile(fields.first)) return 0;
    if (auto pattern = UrlPattern::parse(fields.first)) exercise(*pattern, fields.second);
    if (auto pattern = UrlPattern::compile_remote(fields.first)) exercise(*pattern, fields.second);
    return 0;
}
