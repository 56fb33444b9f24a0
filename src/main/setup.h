// The setup step: runs once on the main thread when the event loop is ready, and makes window
// `main` with its injected script, media settings and permission policy.
#pragma once

#include <optional>
#include <string>

#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

namespace ovrin::app {

struct SetupData {
    std::string title;
    std::string start_url;
};

Status setup_app(shell::App& app, SetupData data);

// Turns on WebRTC and media streams for the window's web view.
void enable_webview_media(shell::WindowAttributes& attributes);
// Gives the window's web view the permission policy for `allowed_host`.
void connect_permission_policy(shell::WindowAttributes& attributes, std::optional<std::string> allowed_host);
// The permission policy's answer: geolocation and user media (camera, microphone) are allowed
// when the web view's address `page` is on the allowed host; everything else is denied.
bool permission_allowed(const std::optional<std::string>& page, const std::optional<std::string>& allowed_host,
                        shell::PermissionRequest::Kind kind);
shell::PermissionDecision on_permission_request(const shell::PermissionRequest& request,
                                                const std::optional<std::string>& allowed_host);

// "http" in lower case at the start, compared as bytes.
bool starts_with_http(const std::string& address);

}  // namespace ovrin::app
