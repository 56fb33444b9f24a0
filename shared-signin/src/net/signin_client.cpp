#include "ovrin/signin/client.h"

namespace ovrin::signin {

SigninClient signin_http_client(const SigninClientConfig& config) {
    SigninClient client;
    client.base_url = config.base_url;
    auto made = http::Client::make({.user_agent = std::string(SIGNIN_USER_AGENT),
                                    .connect_timeout = SIGNIN_CONNECT_TIMEOUT,
                                    .head_timeout = SIGNIN_REQUEST_TIMEOUT,
                                    .ca_file = config.ca_file});
    if (made) {
        client.http.emplace(std::move(made).value());
        client.body_timeout = SIGNIN_REQUEST_TIMEOUT;
        return client;
    }
    auto fallback = http::Client::make({.head_timeout = FALLBACK_REQUEST_TIMEOUT, .ca_file = config.ca_file});
    if (fallback) client.http.emplace(std::move(fallback).value());
    client.body_timeout = FALLBACK_REQUEST_TIMEOUT;
    return client;
}

}  // namespace ovrin::signin
