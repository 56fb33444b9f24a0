// The desktop bridge script and the per-window prefix that the shell injects in front of it.
// Prefix and script run as one script in a window's top frame at the start of every document.
#pragma once

#include <string>
#include <string_view>

namespace ovrin::bridge {

// The bridge script, the same text for every window (embedded at build time, with the
// maker's domain filled in).
std::string_view desktop_bridge_script();

// `value` as a double-quoted script string literal that reads back as exactly `value`:
// quote and backslash get a backslash; tab, line feed, carriage return and NUL are written as
// \t, \n, \r and \0; control, format, surrogate, private-use, unassigned and separator
// characters (but the space) and grapheme extenders are written as \u{hex}. Every other
// character passes unchanged. Bytes that are not UTF-8 become U+FFFD.
std::string js_string_literal(std::string_view value);

// The prefix of window `main`: its start address and its boot language.
std::string main_window_prefix(std::string_view panel_url, std::string_view boot_lang);
// The prefix of a further panel window: the panel address only.
std::string further_window_prefix(std::string_view panel_url);
// The script that a window gets: its prefix followed directly by the bridge script.
std::string injected_script(std::string_view prefix);

}  // namespace ovrin::bridge
