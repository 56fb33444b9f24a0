// The sign-in return path: whatever a page or the platform hands in, the path that comes out
// begins with one "/", stays on the platform's origin when the engine reads it, and comes back
// unchanged out of the hand-off address that carries it.
#include <algorithm>
#include <string>

#include "fuzz_check.h"
#include "ovrin/build_settings.h"
#include "ovrin/percent.h"
#include "ovrin/url.h"
#include "url/address.h"

using ovrin::url::Url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto base = Url::parse(ovrin::settings::SIGNIN_BASE_URL);
    OVRIN_FUZZ_CHECK(base.has_value(), ovrin::settings::SIGNIN_BASE_URL);

    const std::string_view text = ovrin::fuzz::as_text(data, size);
    const std::string path = ovrin::signin::safe_next_path(text);
    OVRIN_FUZZ_CHECK(!path.empty() && path[0] == '/', path);
    OVRIN_FUZZ_CHECK(path.compare(0, 2, "//") != 0, path);
    OVRIN_FUZZ_CHECK(ovrin::url::to_valid_utf8(path) == path, path);

    const auto resolved = Url::parse(path, *base);
    OVRIN_FUZZ_CHECK(resolved && resolved->origin() == base->origin(), path);

    // "ticket\nnext": both ride in the hand-off address without leaking out of their parameter.
    const auto fields = ovrin::fuzz::split_first_line(text);
    const std::string next = ovrin::signin::safe_next_path(fields.second);
    const std::string address = ovrin::signin::session_url(fields.first, next);
    OVRIN_FUZZ_CHECK(std::count(address.begin(), address.end(), '?') == 1, address);
    OVRIN_FUZZ_CHECK(std::count(address.begin(), address.end(), '&') == 1, address);
    const auto handoff = Url::parse(address);
    OVRIN_FUZZ_CHECK(handoff && handoff->origin() == base->origin(), fields.first);
    OVRIN_FUZZ_CHECK(handoff->query_param("next") == next, next);
    OVRIN_FUZZ_CHECK(handoff->query_param("ticket") == ovrin::url::to_valid_utf8(fields.first),
                     fields.first);
    return 0;
}
