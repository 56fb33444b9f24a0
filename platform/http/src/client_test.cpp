/*
 * Runs the HTTPS client end to end against a local server process and checks status, body, failure
 * kind and elapsed time. A typical test first scripts the reply for a path, then posts through a
 * newly made client, then reads the reply or the server's request log. The script has to be in
 * place before the post, and the log is read only after the reply has come back. Timing tests pair
 * a scripted delay with a much shorter limit, so that the measured time shows which limit ended
 * the call.
 */
#include "ovrin/http/client.h"

#include <gtest/gtest.h>

#include "test_https_server.h"

namespace ovrin::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// GoogleTest builds a new fixture for each test, so the server, its certificates and its request
// log start afresh. Exact counts of logged requests rely on that.
class HttpClientTest : public ::testing::Test {
protected:
    // The server's constructor cannot return an error, so its result is checked here. A fatal
    // failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(server.running()); }

    // Makes a client that accepts the test CA. The default body limit is 1 << 20, which is 1048576
    // bytes; tests pass smaller limits to reach them quickly.
    Client client(std::chrono::milliseconds head_timeout = 5s, std::size_t max_body = 1 << 20) {
        auto made = Client::make({.user_agent = "Probe/1.0",
                                  .connect_timeout = 2s,
                                  .head_timeout = head_timeout,
                                  .ca_file = server.ca_file(),
                                  .max_body = max_body});
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(made.ok());
        return std::move(made).value();
    }

    ovrin::testing::TestHttpsServer server;
};

TEST_F(HttpClientTest, PostsBodyAndHeadersAndReadsTheReply) {
    server.script({{"/echo", {{"status", 201}, {"body", "{\"ok\":true}"}}}});
    // The client is a temporary that is gone after this statement, so the body below is read from
    // a reply that has outlived its client.
    auto reply = client().post(server.base_url() + "/echo",
                               {{"authorization", "Bearer abc"}, {"content-type", "application/json"}},
                               "{\"a\":1}");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status(), 201);
    auto body = reply->read_body(2s);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(*body, "{\"ok\":true}");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["body"], "{\"a\":1}");
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer abc");
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
    EXPECT_EQ(requests[0]["headers"]["user-agent"], "Probe/1.0");
    // An Expect header would ask the server for an interim response before the body is sent.
    EXPECT_FALSE(requests[0]["headers"].contains("expect"));
}

TEST_F(HttpClientTest, StatusComesWithoutReadingTheBody) {
    // The body is held back long after the head: the status must not wait for it.
    server.script({{"/slow", {{"status", 500}, {"body", "xxxxxxxx"}, {"bodyDelayMs", 4000}}}});
    auto start = Clock::now();
    auto reply = client().post(server.base_url() + "/slow", {}, "{}");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status(), 500);
    // Waiting for the body would take at least 4 s, so 2 s separates the two cases with room for a
    // slow machine.
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(HttpClientTest, HeadTimeoutCountsFromTheStartOfTheRequest) {
    server.script({{"/late", {{"status", 200}, {"body", "{}"}, {"headDelayMs", 3000}}}});
    auto start = Clock::now();
    auto reply = client(600ms).post(server.base_url() + "/late", {}, "{}");
    auto elapsed = Clock::now() - start;
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), SendFailure::TimedOut);
    // The lower bound shows that the client really waited for its 600 ms, less a little timer
    // slack; the upper one lies well below the 3000 ms at which the head would come.
    EXPECT_GE(elapsed, 550ms);
    EXPECT_LT(elapsed, 1500ms);
}

TEST_F(HttpClientTest, BodyHasItsOwnLimitFromTheStartOfReading) {
    server.script({{"/drip", {{"status", 200}, {"body", "{\"k\":1}"}, {"bodyDelayMs", 1500}}}});
    {
        auto reply = client().post(server.base_url() + "/drip", {}, "{}");
        ASSERT_TRUE(reply.ok());
        auto start = Clock::now();
        // The 400 ms limit ends before the body is due at 1500 ms, and the 1200 ms bound proves
        // that the read did not wait for it.
        auto body = reply->read_body(400ms);
        EXPECT_LT(Clock::now() - start, 1200ms);
        ASSERT_FALSE(body.ok());
        EXPECT_EQ(body.error(), BodyFailure::TimedOut);
    }
    // A new request with a limit above the delay shows that the same slow body is readable when
    // given time.
    auto reply = client().post(server.base_url() + "/drip", {}, "{}");
    ASSERT_TRUE(reply.ok());
    auto body = reply->read_body(5s);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(*body, "{\"k\":1}");
}

TEST_F(HttpClientTest, RefusesHeaderValuesThatWouldSplitTheHead) {
    server.script({{"/x", {{"status", 200}, {"body", "{}"}}}});
    // CR LF, a bare LF, NUL and DEL. The NUL value needs its explicit length of 3, since
    // construction from a plain C string would stop after "a".
    for (const std::string& value :
         std::vector<std::string>{"a\r\nx-injected: 1", "a\nb", std::string("a\0b", 3), "a\x7f"}) {
        auto reply = client().post(server.base_url() + "/x", {{"authorization", value}}, "{}");
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error(), SendFailure::InvalidRequest);
    }
    auto bad_name = client().post(server.base_url() + "/x", {{"bad name", "v"}}, "{}");
    EXPECT_FALSE(bad_name.ok());
    // Refused requests must not reach the server at all. This check has to come before the tab
    // case, which does send one.
    EXPECT_TRUE(server.requests().empty());
    // A tab is a valid part of a value.
    EXPECT_TRUE(client().post(server.base_url() + "/x", {{"x-tab", "a\tb"}}, "{}").ok());
}

TEST_F(HttpClientTest, TransportFailuresAreSendFailures) {
    auto no_listener = client().post(
        "https://127.0.0.1:" + std::to_string(ovrin::testing::unused_loopback_port()) + "/x", {}, "{}");
    ASSERT_FALSE(no_listener.ok());
    EXPECT_EQ(no_listener.error(), SendFailure::Failed);

    // The system store does not know the test CA.
    auto untrusted = Client::make({.head_timeout = 5s})->post(server.base_url() + "/x", {}, "{}");
    ASSERT_FALSE(untrusted.ok());
    EXPECT_EQ(untrusted.error(), SendFailure::Failed);

    server.script({{"/x", {{"hangUp", true}}}});
    auto hang_up = client().post(server.base_url() + "/x", {}, "{}");
    ASSERT_FALSE(hang_up.ok());
    EXPECT_EQ(hang_up.error(), SendFailure::Failed);

    auto plain_http = client().post("http://127.0.0.1:1/x", {}, "{}");
    EXPECT_FALSE(plain_http.ok());
}

TEST_F(HttpClientTest, ConnectTimeoutBoundsAConnectionThatIsNotSetUp) {
    ovrin::testing::UnansweredListener listener;
    ASSERT_GT(listener.port(), 0);
    // Made directly because the fixture's helper fixes the connect timeout at 2 s. With 700 ms
    // against a 5 s head timeout, an end before 2 s can only come from the connect limit.
    auto made = Client::make({.connect_timeout = 700ms, .head_timeout = 5s, .ca_file = server.ca_file()});
    auto start = Clock::now();
    auto reply = made->post("https://127.0.0.1:" + std::to_string(listener.port()) + "/x", {}, "{}");
    auto elapsed = Clock::now() - start;
    EXPECT_FALSE(reply.ok());
    EXPECT_GE(elapsed, 650ms);
    EXPECT_LT(elapsed, 2s);
}

TEST_F(HttpClientTest, OversizedBodyFailsToRead) {
    server.script({{"/big", {{"status", 200}, {"body", std::string(5000, 'x')}}}});
    // The 5000-byte body exceeds the limit of 1000, yet the post itself succeeds: the limit shows
    // only when the body is read.
    auto reply = client(5s, 1000).post(server.base_url() + "/big", {}, "{}");
    ASSERT_TRUE(reply.ok());
    auto body = reply->read_body(2s);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error(), BodyFailure::TooLarge);
}

}  // namespace
}  // namespace ovrin::http
