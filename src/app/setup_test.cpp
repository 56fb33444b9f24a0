/*
 * Pins the permission policy and the http prefix check with fixed inputs and expected answers. The
 * policy is called directly with request types, so no web view or window is needed.
 */
#include "app/setup.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace ovrin::app {
namespace {

TEST(PermissionPolicy, AllowsLocationAndMediaOnTheAllowedHostOnly) {
    // The type getters register their types on first use, so the GType values exist without a live
    // request.
    const GType geolocation = webkit_geolocation_permission_request_get_type();
    const GType media = webkit_user_media_permission_request_get_type();
    const GType notification = webkit_notification_permission_request_get_type();
    const GType pointer_lock = webkit_pointer_lock_permission_request_get_type();
    const std::optional<std::string> host = "play.ovrin.example";
    struct Case {
        const char* uri;
        std::optional<std::string> allowed;
        GType type;
        bool allowed_expected;
    };
    // Host and type must both fit: notification and pointer lock fail on the right host, while
    // media and geolocation fail on another host under the same domain. The last four rows check
    // that a missing allowed host, a missing address and an address without a host all deny.
    const Case cases[] = {
        {"https://play.ovrin.example/app/orbit-pad", host, geolocation, true},
        {"https://play.ovrin.example/app/orbit-pad", host, media, true},
        // Scheme and port are not compared, only the host.
        {"http://play.ovrin.example:8443/x", host, media, true},
        {"https://play.ovrin.example/app/orbit-pad", host, notification, false},
        {"https://play.ovrin.example/app/orbit-pad", host, pointer_lock, false},
        {"https://x.y.ovrin.example/app/orbit-pad", host, media, false},
        {"https://x.y.ovrin.example/app/orbit-pad", host, geolocation, false},
        {"https://play.ovrin.example/", std::nullopt, media, false},
        {nullptr, host, media, false},
        {"not an address", host, geolocation, false},
        {"about:blank", host, media, false},
    };
    for (const auto& c : cases) {
        // A null address is replaced in the message, since streaming a null char pointer is
        // undefined.
        EXPECT_EQ(permission_allowed(c.uri, c.allowed, c.type), c.allowed_expected)
            << (c.uri ? c.uri : "(none)") << " " << g_type_name(c.type) << " " << c.allowed.value_or("(none)");
    }
}

TEST(Setup, HttpPrefixIsLowerCaseBytes) {
    EXPECT_TRUE(starts_with_http("https://x"));
    EXPECT_TRUE(starts_with_http("http"));
    EXPECT_FALSE(starts_with_http("HTTPS://x"));
    EXPECT_FALSE(starts_with_http("htt"));
    // Nothing is trimmed before the comparison, so one leading space is enough to fail.
    EXPECT_FALSE(starts_with_http(" https://x"));
}

}  // namespace
}  // namespace ovrin::app
