// Log lines of the sign-in: "[ovrin-signin] " and the text, written whole to standard error
// in one write, so that lines of several threads never mix.
#pragma once

#include <string_view>

namespace ovrin::signin {

void signin_log(std::string_view text);

}  // namespace ovrin::signin
