// The address through which the main window completes a sign-in hand-off: the platform's
// hand-off page with a single-use ticket and a return path that stays on the platform.
#pragma once

#include <string>
#include <string_view>

namespace ovrin::signin {

// SIGNIN_BASE_URL + "/api/sso/session?ticket=" + ticket + "&next=" + next, both escaped.
std::string session_url(std::string_view ticket, std::string_view next_path);

// Keeps ASCII letters, digits and "-._~"; every other byte becomes "%XX" (upper-case hex).
std::string percent_encode(std::string_view text);

// Cuts an address or path down to a path on the platform's origin: it begins with "/" and
// not with "//", and read by the URL parser against SIGNIN_BASE_URL it stays on that origin.
std::string safe_next_path(std::string_view text);

}  // namespace ovrin::signin
