// The platform's sign-in API: four POST calls with compact JSON bodies. Every failure is one
// of three kinds; nothing of the transport's own wording reaches a caller.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ovrin/signin/client.h"
#include "ovrin/result.h"

namespace ovrin::signin {

enum class NetErrorKind {
    Refused,      // 401 or 403
    Unavailable,  // not sent, no reply head in time, or another status outside 2xx
    BadReply,     // a 2xx reply whose body could not be read in time, is not JSON, or has the wrong shape
};

struct ClientSession {
    std::string user_id;
    std::string token;
    std::string refresh_token;
};

struct RenewedSession {
    std::string token;
    std::string refresh_token;
};

// Trades the page's access token for a single-use ticket (at least 16 bytes).
Result<std::string, NetErrorKind> request_ticket(const SigninClient& client, std::string_view access_token);
// Trades a ticket for a session of this client.
Result<ClientSession, NetErrorKind> request_client_session(const SigninClient& client, std::string_view ticket);
// Renews a session from its refresh token.
Result<RenewedSession, NetErrorKind> refresh_session(const SigninClient& client, std::string_view refresh_token);
// Signs the refresh token out everywhere; the outcome is not read.
void request_logout(const SigninClient& client, std::string_view refresh_token);

// Sorts a reply by its status and, for a 2xx, reads and parses its body within `body_timeout`.
Result<nlohmann::json, NetErrorKind> read_json_reply(http::Reply& reply, std::chrono::milliseconds body_timeout);

}  // namespace ovrin::signin
