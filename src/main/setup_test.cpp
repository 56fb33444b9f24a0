#include "main/setup.h"

#include <gtest/gtest.h>

namespace ovrin::app {
namespace {

TEST(PermissionPolicy, AllowsLocationAndMediaOnTheAllowedHostOnly) {
    using Kind = shell::PermissionRequest::Kind;
    const std::optional<std::string> host = "play.ovrin.example";
    struct Case {
        std::optional<std::string> page;
        std::optional<std::string> allowed;
        Kind kind;
        bool allowed_expected;
    };
    // Notification and pointer-lock requests are of the other kind.
    const Case cases[] = {
        {"https://play.ovrin.example/app/orbit-pad", host, Kind::Geolocation, true},
        {"https://play.ovrin.example/app/orbit-pad", host, Kind::UserMedia, true},
        // Scheme and port are not compared, only the host.
        {"http://play.ovrin.example:8443/x", host, Kind::UserMedia, true},
        {"https://play.ovrin.example/app/orbit-pad", host, Kind::Other, false},
        {"https://x.y.ovrin.example/app/orbit-pad", host, Kind::UserMedia, false},
        {"https://x.y.ovrin.example/app/orbit-pad", host, Kind::Geolocation, false},
        {"https://play.ovrin.example/", std::nullopt, Kind::UserMedia, false},
        {std::nullopt, host, Kind::UserMedia, false},
        {"not an address", host, Kind::Geolocation, false},
        {"about:blank", host, Kind::UserMedia, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(permission_allowed(c.page, c.allowed, c.kind), c.allowed_expected)
            << c.page.value_or("(none)") << " kind " << static_cast<int>(c.kind) << " "
            << c.allowed.value_or("(none)");
        const shell::PermissionRequest request{c.kind, false, false, c.page};
        EXPECT_EQ(on_permission_request(request, c.allowed),
                  c.allowed_expected ? shell::PermissionDecision::Allow : shell::PermissionDecision::Deny);
    }
}

}  // namespace
}  // namespace ovrin::app
