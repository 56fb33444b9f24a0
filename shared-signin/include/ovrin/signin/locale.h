// Whether a locale text (a value of LANG, or one entry of LANGUAGE) names Persian.
#pragma once

#include <string_view>

namespace ovrin::signin {

// True for "fa", "fas", "per", "pes" and "prs" (ASCII case ignored) before the first
// "-", ".", "@" or "_", white space around the text ignored.
bool is_persian_locale(std::string_view locale);

}  // namespace ovrin::signin
