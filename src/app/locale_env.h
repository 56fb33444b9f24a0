// The locale environment as the shell reads it: the window title and the boot language.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::app {

// A variable's value, or nothing when it is unset or not valid UTF-8.
std::optional<std::string> env_utf8(const char* name);

// The product title for the locale of LANGUAGE / LC_ALL / LC_MESSAGES / LANG.
std::string title_for_locale();

// The first of LC_ALL, LC_MESSAGES, LANG whose language piece, lower-cased, is two bytes long;
// empty when none is.
std::string boot_language();

}  // namespace ovrin::app
