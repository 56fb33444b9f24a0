#include "net/signin_api.h"

#include <optional>
#include <vector>

namespace ovrin::signin {
namespace {

using nlohmann::json;

// Compact JSON with the keys in ascending byte order (the object's own order); none when a
// value is not valid UTF-8 and so cannot be sent as JSON.
std::optional<std::string> body_text(const json& body) {
    try {
        return body.dump();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

Result<http::Reply, NetErrorKind> post(const SigninClient& client, std::string_view path, const json& body,
                                       std::vector<http::Header> headers = {}) {
    auto text = body_text(body);
    if (!client.http || !text) return fail(NetErrorKind::Unavailable);
    headers.push_back({"content-type", "application/json"});
    auto reply = client.http->post(client.base_url + std::string(path), headers, *text);
    if (!reply) return fail(NetErrorKind::Unavailable);
    return std::move(reply).value();
}

Result<json, NetErrorKind> call(const SigninClient& client, std::string_view path, const json& body,
                                std::vector<http::Header> headers = {}) {
    auto reply = post(client, path, body, std::move(headers));
    if (!reply) return fail(reply.error());
    return read_json_reply(*reply, client.body_timeout);
}

const std::string* string_at(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string*>();
}

}  // namespace

Result<json, NetErrorKind> read_json_reply(http::Reply& reply, std::chrono::milliseconds body_timeout) {
    long status = reply.status();
    if (status == 401 || status == 403) return fail(NetErrorKind::Refused);
    if (status < 200 || status > 299) return fail(NetErrorKind::Unavailable);
    auto body = reply.read_body(body_timeout);
    if (!body) return fail(NetErrorKind::BadReply);
    json value = json::parse(*body, nullptr, false);
    if (value.is_discarded()) return fail(NetErrorKind::BadReply);
    return value;
}

Result<std::string, NetErrorKind> request_ticket(const SigninClient& client, std::string_view access_token) {
    auto reply = call(client, "/api/sso/ticket", {{"panel", "veyd-desktop"}},
                      {{"authorization", "Bearer " + std::string(access_token)}});
    if (!reply) return fail(reply.error());
    if (!reply->is_object()) return fail(NetErrorKind::BadReply);
    const std::string* ticket = string_at(*reply, "ticket");
    if (ticket == nullptr || ticket->size() < 16) return fail(NetErrorKind::BadReply);
    return *ticket;
}

Result<ClientSession, NetErrorKind> request_client_session(const SigninClient& client, std::string_view ticket) {
    auto reply = call(client, "/api/sso/client-session", {{"ticket", ticket}});
    if (!reply) return fail(reply.error());
    if (!reply->is_object()) return fail(NetErrorKind::BadReply);
    auto user = reply->find("user");
    if (user == reply->end() || !user->is_object()) return fail(NetErrorKind::BadReply);
    const std::string* user_id = string_at(*user, "id");
    const std::string* token = string_at(*reply, "token");
    const std::string* refresh_token = string_at(*reply, "refreshToken");
    if (user_id == nullptr || user_id->empty() || token == nullptr || refresh_token == nullptr) {
        return fail(NetErrorKind::BadReply);
    }
    return ClientSession{*user_id, *token, *refresh_token};
}

Result<RenewedSession, NetErrorKind> refresh_session(const SigninClient& client, std::string_view refresh_token) {
    auto reply = call(client, "/api/auth/refresh", {{"refreshToken", refresh_token}});
    if (!reply) return fail(reply.error());
    if (!reply->is_object()) return fail(NetErrorKind::BadReply);
    const std::string* token = string_at(*reply, "token");
    const std::string* renewed = string_at(*reply, "refreshToken");
    if (token == nullptr || renewed == nullptr) return fail(NetErrorKind::BadReply);
    return RenewedSession{*token, *renewed};
}

void request_logout(const SigninClient& client, std::string_view refresh_token) {
    // Whatever comes back (or nothing) is dropped unread.
    (void)post(client, "/api/auth/logout", {{"everywhere", true}, {"refreshToken", refresh_token}});
}

}  // namespace ovrin::signin
