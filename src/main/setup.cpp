#include "main/setup.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "main/caller_guard.h"
#include "main/locale_env.h"
#include "main/update_slot.h"
#include "ovrin/bridge.h"
#include "ovrin/signin/context.h"
#include "ovrin/signin/jobs.h"
#include "ovrin/signin/log.h"
#include "ovrin/signin/operations.h"
#include "ovrin/signin/shared_folder.h"
#include "ovrin/url.h"
#include "signin/signout_watch.h"

namespace ovrin::app {
namespace {

[[noreturn]] void die(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::fflush(stderr);
    std::_Exit(101);
}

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

    std::string page_address;
    if (signin::shared_signin_enabled()) {
        last_signed_out_at.store(signin::read_signed_out_at(signin::shared_signin_dir()));
        page_address = signin::start_handoff(data.start_url);
    } else {
        signin::signin_log("start: off");
        page_address = data.start_url;
    }

    shell::WindowContent content = shell::WindowContent::asset("index.html");
    if (starts_with_http(page_address)) {
        auto parsed = url::Url::parse(page_address);
        if (!parsed) die("invalid start address");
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
        (void)main_window.on_window_event(
            [window = main_window, address = data.start_url](const shell::WindowEvent& event) mutable {
                on_main_window_event(window, address, event);
            });
        if (!start_signout_watch(main_window, data.start_url)) die("failed to spawn thread");
    }
    return {};
}

}  // namespace ovrin::app
