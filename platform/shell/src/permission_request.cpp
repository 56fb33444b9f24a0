#include "permission_request.h"

#include <utility>

#include "glib_owners.h"

namespace ovrin::shell::detail {

PermissionRequest::Kind permission_kind(GType request_type) {
    if (g_type_is_a(request_type, WEBKIT_TYPE_GEOLOCATION_PERMISSION_REQUEST))
        return PermissionRequest::Kind::Geolocation;
    if (g_type_is_a(request_type, WEBKIT_TYPE_USER_MEDIA_PERMISSION_REQUEST))
        return PermissionRequest::Kind::UserMedia;
    return PermissionRequest::Kind::Other;
}

namespace {

PermissionRequest event_of(WebKitWebView* view, WebKitPermissionRequest* request) {
    PermissionRequest event;
    event.kind = permission_kind(G_OBJECT_TYPE(request));
    if (event.kind == PermissionRequest::Kind::UserMedia) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        event.audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
        event.video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    }
    if (const char* uri = webkit_web_view_get_uri(view)) event.page = uri;
    return event;
}

}  // namespace

void connect_permission_handler(WebKitWebView* view, PermissionHandler handler) {
    connect<gboolean(WebKitWebView*, WebKitPermissionRequest*)>(
        view, "permission-request",
        [handler = std::move(handler)](WebKitWebView* view,
                                       WebKitPermissionRequest* request) -> gboolean {
            PermissionDecision decision = PermissionDecision::Deny;
            try {
                decision = handler(event_of(view, request));
            } catch (...) {
            }
            if (decision == PermissionDecision::Allow) {
                webkit_permission_request_allow(request);
            } else {
                webkit_permission_request_deny(request);
            }
            // Handled: no other handler and no default handling runs.
            return TRUE;
        });
}

}  // namespace ovrin::shell::detail
