#include "permission_request.h"

#include <gtest/gtest.h>

namespace ovrin::shell::detail {
namespace {

TEST(PermissionRequest, KindOfEachWebKitRequestType) {
    using Kind = PermissionRequest::Kind;
    const struct {
        GType type;
        Kind kind;
    } cases[] = {
        {webkit_geolocation_permission_request_get_type(), Kind::Geolocation},
        {webkit_user_media_permission_request_get_type(), Kind::UserMedia},
        {webkit_notification_permission_request_get_type(), Kind::Other},
        {webkit_pointer_lock_permission_request_get_type(), Kind::Other},
        {webkit_device_info_permission_request_get_type(), Kind::Other},
        {webkit_website_data_access_permission_request_get_type(), Kind::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(permission_kind(c.type), c.kind) << g_type_name(c.type);
}

}  // namespace
}  // namespace ovrin::shell::detail
