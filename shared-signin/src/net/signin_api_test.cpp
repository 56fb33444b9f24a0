#include "net/signin_api.h"

#include <gtest/gtest.h>

#include "test_https_server.h"

namespace ovrin::signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr const char* TICKET16 = "tttttttttttttttt";

class SigninApiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()); }

    SigninClient client() { return signin_http_client({server.base_url(), server.ca_file()}); }
    void reply(const std::string& path, int status, const std::string& body, json extra = json::object()) {
        json entry = {{"status", status}, {"body", body}};
        entry.update(extra);
        script[path] = entry;
        server.script(script);
    }

    ovrin::testing::TestHttpsServer server;
    json script = json::object();
};

TEST_F(SigninApiTest, RequestsCarryTheExactBodiesAndHeaders) {
    reply("/api/sso/ticket", 200, R"({"ticket":"tttttttttttttttt","extra":1})");
    reply("/api/sso/client-session", 200, R"({"user":{"id":"u1"},"token":"acc","refreshToken":"ref"})");
    reply("/api/auth/refresh", 200, R"({"token":"","refreshToken":""})");
    reply("/api/auth/logout", 200, "");
    auto c = client();

    EXPECT_EQ(request_ticket(c, " access token ").value(), TICKET16);
    auto session = request_client_session(c, "a/b+c");
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->user_id, "u1");
    EXPECT_EQ(session->token, "acc");
    EXPECT_EQ(session->refresh_token, "ref");
    auto renewed = refresh_session(c, "r\"1");
    ASSERT_TRUE(renewed.ok());  // empty tokens pass here; the record's checks come later
    EXPECT_EQ(renewed->token, "");
    request_logout(c, "rt");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    struct Expected {
        const char* path;
        const char* body;
    } expected[] = {
        {"/api/sso/ticket", R"({"panel":"veyd-desktop"})"},
        {"/api/sso/client-session", R"({"ticket":"a/b+c"})"},
        {"/api/auth/refresh", R"({"refreshToken":"r\"1"})"},
        {"/api/auth/logout", R"({"everywhere":true,"refreshToken":"rt"})"},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(requests[i]["method"], "POST");
        EXPECT_EQ(requests[i]["path"], expected[i].path);
        EXPECT_EQ(requests[i]["body"], expected[i].body);
        EXPECT_EQ(requests[i]["headers"]["content-type"], "application/json");
        EXPECT_EQ(requests[i]["headers"]["user-agent"], "OvrinDesktop-Signin/0.1.0");
        EXPECT_EQ(requests[i]["headers"].contains("authorization"), i == 0);
    }
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer  access token");  // as given (the
    // server trims the value's outer space)
}

TEST_F(SigninApiTest, StatusesAreSortedWithoutReadingTheBody) {
    struct Case {
        int status;
        std::string body;
        NetErrorKind kind;
    } cases[] = {
        {401, R"({"ticket":"tttttttttttttttt"})", NetErrorKind::Refused},
        {403, "not json", NetErrorKind::Refused},
        {400, "", NetErrorKind::Unavailable},
        {404, R"({"ticket":"tttttttttttttttt"})", NetErrorKind::Unavailable},
        {500, "", NetErrorKind::Unavailable},
        {503, "", NetErrorKind::Unavailable},
        {302, "", NetErrorKind::Unavailable},
        {200, "not json", NetErrorKind::BadReply},
        {200, "", NetErrorKind::BadReply},
        {204, "", NetErrorKind::BadReply},
        {200, R"(["tttttttttttttttt"])", NetErrorKind::BadReply},
        {200, R"({"ticket":"ttttttttttttttt"})", NetErrorKind::BadReply},  // 15 bytes
        {200, R"({"ticket":16})", NetErrorKind::BadReply},
        {200, R"({"ticket":"tttttttttttttttt"} trailing)", NetErrorKind::BadReply},
    };
    auto c = client();
    for (const Case& x : cases) {
        SCOPED_TRACE(std::to_string(x.status) + " " + x.body);
        // A failure status is sorted at once, even when its body never finishes.
        reply("/api/sso/ticket", x.status, x.body, {{"bodyDelayMs", x.status < 300 ? 0 : 20000}});
        auto start = Clock::now();
        auto ticket = request_ticket(c, "a");
        EXPECT_LT(Clock::now() - start, 2s);
        ASSERT_FALSE(ticket.ok());
        EXPECT_EQ(ticket.error(), x.kind);
    }
}

TEST_F(SigninApiTest, ReplyShapes) {
    auto c = client();
    struct Case {
        std::string body;
        bool ok;
    } sessions[] = {
        {R"({"user":{"id":"u","name":"x"},"token":"","refreshToken":"r","more":[]})", true},
        {R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
        {R"({"user":{"id":7},"token":"t","refreshToken":"r"})", false},
        {R"({"user":"u","token":"t","refreshToken":"r"})", false},
        {R"({"token":"t","refreshToken":"r"})", false},
        {R"({"user":{"id":"u"},"token":5,"refreshToken":"r"})", false},
        {R"({"user":{"id":"u"},"token":"t"})", false},
        {R"({"user":{"id":"u"},"token":"t","refresh_token":"r"})", false},
    };
    for (const Case& x : sessions) {
        SCOPED_TRACE(x.body);
        reply("/api/sso/client-session", 200, x.body);
        auto session = request_client_session(c, "t");
        EXPECT_EQ(session.ok(), x.ok);
        if (!session.ok()) {
            EXPECT_EQ(session.error(), NetErrorKind::BadReply);
        }
    }
    Case refreshes[] = {
        {R"({"token":"a","refreshToken":"b"})", true},
        {R"({"token":null,"refreshToken":"b"})", false},
        {R"({"token":"a"})", false},
        {R"("a")", false},
    };
    for (const Case& x : refreshes) {
        SCOPED_TRACE(x.body);
        reply("/api/auth/refresh", 200, x.body);
        auto renewed = refresh_session(c, "t");
        EXPECT_EQ(renewed.ok(), x.ok);
        if (!renewed.ok()) {
            EXPECT_EQ(renewed.error(), NetErrorKind::BadReply);
        }
    }
    reply("/api/sso/ticket", 200, R"({"ticket":"tttttttttttttttt"})");
    EXPECT_TRUE(request_ticket(c, "a").ok());  // 16 bytes are enough
}

TEST_F(SigninApiTest, RequestsThatCannotBeSentAreUnavailable) {
    reply("/api/sso/ticket", 200, R"({"ticket":"tttttttttttttttt"})");
    for (const std::string& token :
         std::vector<std::string>{"line\nbreak", "cr\rlf", std::string("nul\0", 4)}) {
        auto ticket = request_ticket(client(), token);
        ASSERT_FALSE(ticket.ok());
        EXPECT_EQ(ticket.error(), NetErrorKind::Unavailable);
    }
    auto bad_utf8 = request_client_session(client(), "\xff\xfe");
    ASSERT_FALSE(bad_utf8.ok());
    EXPECT_EQ(bad_utf8.error(), NetErrorKind::Unavailable);
    EXPECT_TRUE(server.requests().empty());

    auto nobody = signin_http_client(
        {"https://127.0.0.1:" + std::to_string(ovrin::testing::unused_loopback_port()), server.ca_file()});
    auto start = Clock::now();
    auto refused = refresh_session(nobody, "r");
    EXPECT_LT(Clock::now() - start, 2s);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), NetErrorKind::Unavailable);
    request_logout(nobody, "r");  // nothing to report

    auto untrusted = request_ticket(signin_http_client({server.base_url(), ""}), "a");
    ASSERT_FALSE(untrusted.ok());
    EXPECT_EQ(untrusted.error(), NetErrorKind::Unavailable);
}

TEST_F(SigninApiTest, BodySlowerThanItsLimitIsABadReply) {
    reply("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"b"})", {{"bodyDelayMs", 9500}});
    auto start = Clock::now();
    auto renewed = refresh_session(client(), "r");
    auto elapsed = Clock::now() - start;
    ASSERT_FALSE(renewed.ok());
    EXPECT_EQ(renewed.error(), NetErrorKind::BadReply);
    EXPECT_GE(elapsed, SIGNIN_REQUEST_TIMEOUT);
    EXPECT_LT(elapsed, SIGNIN_REQUEST_TIMEOUT + 1s);
}

TEST_F(SigninApiTest, HeadLaterThanItsLimitIsUnavailable) {
    reply("/api/auth/refresh", 200, R"({"token":"a","refreshToken":"b"})", {{"headDelayMs", 9500}});
    auto start = Clock::now();
    auto renewed = refresh_session(client(), "r");
    auto elapsed = Clock::now() - start;
    ASSERT_FALSE(renewed.ok());
    EXPECT_EQ(renewed.error(), NetErrorKind::Unavailable);
    EXPECT_GE(elapsed, SIGNIN_REQUEST_TIMEOUT);
    EXPECT_LT(elapsed, SIGNIN_REQUEST_TIMEOUT + 1s);
}

TEST_F(SigninApiTest, ConnectionNotSetUpIsUnavailableAfterTheConnectTimeout) {
    ovrin::testing::UnansweredListener listener;
    ASSERT_GT(listener.port(), 0);
    auto start = Clock::now();
    auto ticket = request_ticket(
        signin_http_client({"https://127.0.0.1:" + std::to_string(listener.port()), server.ca_file()}), "a");
    auto elapsed = Clock::now() - start;
    ASSERT_FALSE(ticket.ok());
    EXPECT_EQ(ticket.error(), NetErrorKind::Unavailable);
    EXPECT_GE(elapsed, SIGNIN_CONNECT_TIMEOUT - 100ms);
    EXPECT_LT(elapsed, SIGNIN_CONNECT_TIMEOUT + 1s);
}

TEST(SigninClient, DefaultsToThePlatformAndTheSystemStore) {
    auto c = signin_http_client();
    EXPECT_EQ(c.base_url, "https://" + std::string(settings::WEB_HOST));
    ASSERT_TRUE(c.http.has_value());
    EXPECT_EQ(c.http->options().user_agent, SIGNIN_USER_AGENT);
    EXPECT_EQ(c.http->options().connect_timeout, SIGNIN_CONNECT_TIMEOUT);
    EXPECT_EQ(c.http->options().head_timeout, SIGNIN_REQUEST_TIMEOUT);
    EXPECT_TRUE(c.http->options().ca_file.empty());
    EXPECT_EQ(c.body_timeout, SIGNIN_REQUEST_TIMEOUT);
}

}  // namespace
}  // namespace ovrin::signin
