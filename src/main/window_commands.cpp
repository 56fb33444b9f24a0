#include "main/window_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "main/caller_guard.h"
#include "main/child_process.h"
#include "main/os_error.h"
#include "ovrin/bridge.h"
#include "ovrin/build_settings.h"
#include "ovrin/url.h"

namespace ovrin::app {
namespace {

constexpr std::string_view DEFAULT_FURTHER_LABEL = "ovrin-game";
constexpr std::size_t LONGEST_LABEL = 48;

Result<Json> null_or(const Status& status) {
    if (!status.ok()) return fail(status.error());
    return Json(nullptr);
}

bool in_label_alphabet(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
}

double clamp(std::optional<double> value, double fallback, double low, double high) {
    return std::min(std::max(value.value_or(fallback), low), high);
}

}  // namespace

std::string further_window_label(const std::optional<std::string>& requested) {
    std::string label;
    if (requested) {
        for (char c : *requested) {
            if (label.size() == LONGEST_LABEL) break;
            // Every byte of a multi-byte character lies outside the ASCII alphabet, so a
            // character outside it is dropped whole.
            if (in_label_alphabet(c)) label.push_back(c);
        }
    }
    return label.empty() ? std::string(DEFAULT_FURTHER_LABEL) : label;
}

Size window_ctl_size(std::optional<double> width, std::optional<double> height) {
    return {clamp(width, 1280, 320, 7680), clamp(height, 800, 240, 4320)};
}

Size further_window_size(std::optional<double> width, std::optional<double> height) {
    return {clamp(width, 1280, 480, 7680), clamp(height, 800, 360, 4320)};
}

Result<Json> ovrin_window_ctl(shell::Window& window, const std::string& op,
                              std::optional<double> width, std::optional<double> height) {
    if (op == "size") {
        Size size = window_ctl_size(width, height);
        (void)window.set_fullscreen(false);
        (void)window.unmaximize();
        Status resized = window.set_inner_size(size.width, size.height);
        if (resized.ok()) (void)window.center();
        return null_or(resized);
    }
    if (op == "close") return null_or(window.close());
    if (op == "front") {
        (void)window.show();
        return null_or(window.set_focus());
    }
    if (op == "framed") return null_or(window.set_decorations(true));
    if (op == "frameless") return null_or(window.set_decorations(false));
    if (op == "maximize") return null_or(window.maximize());
    if (op == "fullscreen") return null_or(window.set_fullscreen(true));
    return fail("ovrin_window_ctl: unknown op");
}

Result<Json> ovrin_open_window(shell::App& app, const std::string& url,
                               std::optional<double> width, std::optional<double> height,
                               const std::optional<std::string>& label,
                               const std::optional<std::string>& title) {
    auto panel = panel_address();
    if (!panel) return fail("ovrin_open_window: no panel address");
    auto address = url::Url::parse(url);
    if (!address) return fail("ovrin_open_window: bad address");
    if (!is_on_panel_host(*address, *panel)) return fail("ovrin_open_window: foreign host refused");

    std::string window_label = further_window_label(label);
    if (auto existing = app.get_window(window_label)) {
        (void)existing->show();
        (void)existing->set_focus();
        return Json(nullptr);
    }
    // Only the window that setup made is `main`, the label the own-page rule trusts: once it
    // has closed, no page may make another under that label.
    if (window_label == MAIN_WINDOW_LABEL) return fail(MAIN_WINDOW_CLOSED);

    Size size = further_window_size(width, height);
    shell::WindowAttributes attributes;
    attributes.label = window_label;
    attributes.content = shell::WindowContent::web(address->href());
    attributes.title = title ? *title : std::string(settings::PERSIAN_PLATFORM_NAME);
    attributes.width = size.width;
    attributes.height = size.height;
    attributes.focused = true;
    attributes.init_scripts = {bridge::injected_script(bridge::further_window_prefix(panel->href()))};

    auto created = app.create_window(std::move(attributes));
    if (!created.ok()) return fail(created.error());
    (void)created->set_focus();
    return Json(nullptr);
}

Result<Json> ovrin_open_app_window(const std::string& url) {
    auto panel = panel_address();
    if (!panel) return fail("ovrin_open_app_window: no panel address");
    auto address = url::Url::parse(url);
    if (!address) return fail("bad address");
    if (!is_on_panel_host(*address, *panel)) return fail("foreign host refused");

    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n < 0) return fail(os_error_text(errno));
    exe[n] = '\0';

    // Nobody waits for the new instance; its end is still collected so that it never lingers
    // as a zombie of ours.
    auto started = start_detached_child({exe, address->href()}, {.search_path = false, .quiet = false});
    if (!started.ok()) return fail(started.error());
    return Json(nullptr);
}

Result<Json> ovrin_gate_open(shell::Window& window) {
    if (!is_own_page(window)) return fail(GATE_NOT_OWN_PAGE);
    return null_or(window.show());
}

Result<Json> ovrin_app_ready(shell::Window& window) {
    if (!is_own_page(window)) return fail(READY_NOT_OWN_PAGE);
    return Json(nullptr);
}

}  // namespace ovrin::app
