#include "app/setup.h"

#include <webkit2/webkit2.h>

#include <memory>

#include "app/fail_start.h"
#include "app/locale_env.h"
#include "commands/caller_guard.h"
#include "commands/signin/signout_watch.h"
#include "commands/update/update_slot.h"
#include "ovrin/bridge.h"
#include "ovrin/url.h"
#include "shared_folder.h"
#include "signin_context.h"
#include "signin_jobs.h"
#include "signin_log.h"
#include "signout_marker.h"
#include "start_handoff.h"

namespace ovrin::app {
namespace {

std::optional<std::string> host_of(const std::string& address) {
    auto parsed = url::Url::parse(address);
    if (!parsed || !parsed->has_host()) return std::nullopt;
    return parsed->hostname();
}

gboolean permission_request_thunk(WebKitWebView* webview, WebKitPermissionRequest* request,
                                  gpointer data) {
    return on_permission_request(webview, request, *static_cast<std::optional<std::string>*>(data));
}

}  // namespace

bool starts_with_http(const std::string& address) { return address.compare(0, 4, "http") == 0; }

void enable_webview_media(WebKitWebView* webview) {
    WebKitSettings* settings = webkit_web_view_get_settings(webview);
    if (settings == nullptr) return;
    webkit_settings_set_enable_webrtc(settings, TRUE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
}

void connect_permission_policy(WebKitWebView* webview, std::optional<std::string> allowed_host) {
    auto* data = new std::optional<std::string>(std::move(allowed_host));
    g_signal_connect_data(webview, "permission-request", G_CALLBACK(permission_request_thunk), data,
                          [](gpointer p, GClosure*) { delete static_cast<std::optional<std::string>*>(p); },
                          GConnectFlags(0));
}

bool permission_allowed(const char* uri, const std::optional<std::string>& allowed_host, GType request_type) {
    std::optional<std::string> host = uri ? host_of(uri) : std::nullopt;
    if (!host || !allowed_host || *host != *allowed_host) return false;
    return g_type_is_a(request_type, webkit_geolocation_permission_request_get_type()) ||
           g_type_is_a(request_type, webkit_user_media_permission_request_get_type());
}

bool on_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request,
                           const std::optional<std::string>& allowed_host) {
    if (permission_allowed(webkit_web_view_get_uri(webview), allowed_host, G_OBJECT_TYPE(request))) {
        webkit_permission_request_allow(request);
    } else {
        webkit_permission_request_deny(request);
    }
    return true;
}

Status setup_app(shell::App& app, SetupData data) {
    app.manage(std::make_shared<UpdateSlot>());
    auto watcher = std::make_shared<SignoutWatcher>(data.start_url);
    app.manage(watcher);

    std::string page_address;
    if (signin::shared_signin_enabled()) {
        watcher->take(signin::read_signed_out_at(signin::shared_signin_dir()));
        page_address = signin::start_handoff(data.start_url);
    } else {
        signin::signin_log("start: off");
        page_address = data.start_url;
    }

    shell::WindowContent content = shell::WindowContent::asset("index.html");
    if (starts_with_http(page_address)) {
        auto parsed = url::Url::parse(page_address);
        if (!parsed) fail_start("invalid start address");
        content = shell::WindowContent::web(parsed->href());
    }

    shell::WindowAttributes attributes;
    attributes.label = std::string(MAIN_WINDOW_LABEL);
    attributes.content = std::move(content);
    attributes.title = data.title;
    attributes.width = 1280;
    attributes.height = 800;
    attributes.min_inner_size = std::pair{480.0, 360.0};
    attributes.maximized = true;
    attributes.visible = true;
    attributes.resizable = true;
    attributes.decorations = true;
    attributes.focused = true;
    attributes.center = false;
    attributes.file_drop_handler = false;
    attributes.init_scripts = {
        bridge::injected_script(bridge::main_window_prefix(data.start_url, boot_language()))};

    auto created = app.create_window(std::move(attributes));
    if (!created.ok()) return fail(created.error());
    shell::Window main_window = created.value();

    (void)main_window.with_webview(enable_webview_media);
    if (starts_with_http(data.start_url)) {
        std::optional<std::string> allowed_host = host_of(data.start_url);
        (void)main_window.with_webview([allowed_host](WebKitWebView* webview) {
            connect_permission_policy(webview, allowed_host);
        });
    }

    if (signin::shared_signin_enabled()) {
        (void)main_window.on_window_event([watcher, window = main_window](const shell::WindowEvent& event) mutable {
            on_main_window_event(*watcher, window, event);
        });
        if (!start_signout_watch(watcher, main_window)) fail_start("failed to spawn thread");
    }
    return {};
}

}  // namespace ovrin::app
