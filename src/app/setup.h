// The setup step: runs once on the main thread when the event loop is ready, and makes window
// `main` with its injected script, media settings and permission policy.
#pragma once

#include <glib-object.h>

#include <optional>
#include <string>

#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

typedef struct _WebKitPermissionRequest WebKitPermissionRequest;

namespace ovrin::app {

struct SetupData {
    std::string title;
    std::string start_url;
};

Status setup_app(shell::App& app, SetupData data);

void enable_webview_media(WebKitWebView* webview);
void connect_permission_policy(WebKitWebView* webview, std::optional<std::string> allowed_host);
// The permission policy's answer: geolocation and user media (camera, microphone) are allowed
// when the web view's address `uri` is on the allowed host; everything else is denied.
bool permission_allowed(const char* uri, const std::optional<std::string>& allowed_host, GType request_type);
bool on_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request,
                           const std::optional<std::string>& allowed_host);

// "http" in lower case at the start, compared as bytes.
bool starts_with_http(const std::string& address);

}  // namespace ovrin::app
