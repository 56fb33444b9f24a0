/*
 * Builds the JavaScript that goes into a window ahead of its page: one `window.` assignment per
 * value, then the desktop bridge script. The prefix is made first and handed to injected_script,
 * which joins the two with nothing in between.
 */
#include <string>

#include "ovrin/bridge.h"

namespace ovrin::bridge {
namespace {

void append_assignment(std::string& out, std::string_view global, std::string_view value) {
    out += "window.";
    out += global;
    out += '=';
    // js_string_literal supplies the surrounding quotes and the escapes; `global` is written as it
    // stands, so it must already be a valid property name.
    out += js_string_literal(value);
    out += ";\n";
}

}  // namespace

std::string main_window_prefix(std::string_view panel_url, std::string_view boot_lang) {
    std::string out;
    append_assignment(out, "__OV_PANEL_URL", panel_url);
    append_assignment(out, "__OV_BOOT_LANG", boot_lang);
    return out;
}

std::string further_window_prefix(std::string_view panel_url) {
    std::string out;
    append_assignment(out, "__OV_PANEL_URL", panel_url);
    return out;
}

std::string injected_script(std::string_view prefix) {
    const std::string_view script = desktop_bridge_script();
    std::string out;
    out.reserve(prefix.size() + script.size());
    out += prefix;
    out += script;
    return out;
}

}  // namespace ovrin::bridge
