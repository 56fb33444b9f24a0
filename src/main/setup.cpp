#include "main/setup.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shared_folder.h"
#include "signout_marker.h"
#include "main/caller_guard.h"
#include "main/locale_env.h"
#include "main/update_slot.h"
#include "signin_context.h"
#include "signin_jobs.h"
#include "signin_log.h"
#include "start_handoff.h"
#include "ovrin/bridge.h"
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

}  // namespace

bool starts_with_http(const std::string& address) { return address.compare(0, 4, "http") == 0; }

void enable_webview_media(shell::WindowAttributes& attributes) {
    attributes.webrtc = true;
    attributes.media_streams = true;
}

void connect_permission_policy(shell::WindowAttributes& attributes, std::optional<std::string> allowed_host) {
    attributes.on_permission_request =
        [allowed_host = std::move(allowed_host)](const shell::PermissionRequest& request) {
            return on_permission_request(request, allowed_host);
        };
}

bool permission_allowed(const std::optional<std::string>& page, const std::optional<std::string>& allowed_host,
                        shell::PermissionRequest::Kind kind) {
    std::optional<std::string> host = page ? host_of(*page) : std::nullopt;
    if (!host || !allowed_host || *host != *allowed_host) return false;
    using Kind = shell::PermissionRequest::Kind;
    return kind == Kind::Geolocation || kind == Kind::UserMedia;
}

shell::PermissionDecision on_permission_request(const shell::PermissionRequest& request,
                                                const std::optional<std::string>& allowed_host) {
    return permission_allowed(request.page, allowed_host, request.kind) ? shell::PermissionDecision::Allow
                                                                         : shell::PermissionDecision::Deny;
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
    // The shell applies both as it builds the web view, before any permission request can come.
    enable_webview_media(attributes);
    if (starts_with_http(data.start_url)) connect_permission_policy(attributes, host_of(data.start_url));

    auto created = app.create_window(std::move(attributes));
    if (!created.ok()) return fail(created.error());
    shell::Window main_window = created.value();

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
