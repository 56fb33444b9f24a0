// The HTTP client of the sign-in: its user agent and limits, the platform's base address and
// the trust store. Every operation makes a new one; none is kept between operations.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ovrin/build_settings.h"
#include "ovrin/http/client.h"

namespace ovrin::signin {

inline constexpr std::string_view SIGNIN_USER_AGENT = "OvrinDesktop-Signin/0.1.0";
inline constexpr std::chrono::seconds SIGNIN_CONNECT_TIMEOUT{4};
// To the reply head, connecting included; and again for reading a 2xx body.
inline constexpr std::chrono::seconds SIGNIN_REQUEST_TIMEOUT{8};
// The transport's default client, which stands in when ours cannot be made.
inline constexpr std::chrono::seconds FALLBACK_REQUEST_TIMEOUT{30};

struct SigninClientConfig {
    std::string base_url = std::string(settings::SIGNIN_BASE_URL);  // no trailing "/"
    std::string ca_file;  // empty: the system's trust store
};

struct SigninClient {
    std::optional<http::Client> http;  // none: not even the default client could be made
    std::string base_url;
    std::chrono::milliseconds body_timeout{SIGNIN_REQUEST_TIMEOUT};
};

SigninClient signin_http_client(const SigninClientConfig& config = {});

}  // namespace ovrin::signin
