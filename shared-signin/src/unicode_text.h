// Small text helpers of the sign-in: UTF-8 validity and trimming of Unicode white space,
// for values that come from the environment and from shared files.
#pragma once

#include <string_view>

namespace ovrin::signin {

bool is_valid_utf8(std::string_view text);

// Drops Unicode White_Space at both ends; `text` must be valid UTF-8.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace ovrin::signin
