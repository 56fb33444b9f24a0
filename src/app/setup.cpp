/*
 * Builds the main window and the state it depends on. setup_app first puts the update slot and the
 * sign-out watcher into the shell's managed state, then picks the page address, fills in the
 * window attributes and creates the window. Last, when shared sign-in is on, it hooks up window
 * events and starts the sign-out watch. A window that cannot be created is a returned error, while
 * an unusable address or a watch that does not start ends the process.
 */
#include "app/setup.h"

#include <memory>

#include "app/fail_start.h"
#include "app/locale_env.h"
#include "commands/caller_guard.h"
#include "commands/signin/signout_watch.h"
#include "commands/update/update_slot.h"
#include "ovrin/bridge.h"
#include "ovrin/signin/context.h"
#include "ovrin/signin/jobs.h"
#include "ovrin/signin/log.h"
#include "ovrin/signin/operations.h"
#include "ovrin/signin/shared_folder.h"
#include "ovrin/url.h"

namespace ovrin::app {
namespace {

// Text that does not parse and addresses without a host, such as about:blank, both give nothing,
// so neither can match an allowed host.
std::optional<std::string> host_of(const std::string& address) {
    auto parsed = url::Url::parse(address);
    if (!parsed || !parsed->has_host()) return std::nullopt;
    return parsed->hostname();
}

}  // namespace

// compare clamps its range, so "htt" is compared as three bytes and fails. Nothing after the
// fourth byte is looked at; setup_app still parses the address.
bool starts_with_http(const std::string& address) { return address.compare(0, 4, "http") == 0; }

void enable_webview_media(shell::WindowAttributes& attributes) {
    attributes.webrtc = true;
    attributes.media_streams = true;
}

// The host is moved into the callback, so the policy stays tied to it wherever the page navigates
// later.
void connect_permission_policy(shell::WindowAttributes& attributes, std::optional<std::string> allowed_host) {
    attributes.on_permission_request =
        [allowed_host = std::move(allowed_host)](const shell::PermissionRequest& request) {
            return on_permission_request(request, allowed_host);
        };
}

bool permission_allowed(const std::optional<std::string>& page, const std::optional<std::string>& allowed_host,
                        shell::PermissionRequest::Kind kind) {
    std::optional<std::string> host = page ? host_of(*page) : std::nullopt;
    // A missing host on either side denies, so two absent values never count as a match.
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
    // Managed before the window exists, because the update commands look the slot up in this state
    // and fail when it is absent.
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
    // An address without the prefix leaves the bundled index.html as the content. One with it must
    // parse, and the window loads the parser's form of it.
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
    // The shell applies both as it builds the web view, before any permission request can come.
    enable_webview_media(attributes);
    // The policy follows start_url rather than page_address, so the allowed host does not depend
    // on what start_handoff returned.
    if (starts_with_http(data.start_url)) connect_permission_policy(attributes, host_of(data.start_url));

    auto created = app.create_window(std::move(attributes));
    if (!created.ok()) return fail(created.error());
    shell::Window main_window = created.value();

    // The event handler and the watch both take the finished window, so they can only come after
    // create_window has succeeded.
    if (signin::shared_signin_enabled()) {
        (void)main_window.on_window_event([watcher, window = main_window](const shell::WindowEvent& event) mutable {
            on_main_window_event(*watcher, window, event);
        });
        if (!start_signout_watch(watcher, main_window)) fail_start("failed to spawn thread");
    }
    return {};
}

}  // namespace ovrin::app
