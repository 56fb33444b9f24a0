// A blocking HTTPS client over libcurl: POST a body with headers, wait a bounded time for the
// reply head, then read the body within a second bound of the caller's choosing. Failures are
// kinds, not texts, so nothing of the transport's wording travels further up.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ovrin/result.h"

namespace ovrin::http {

struct ClientOptions {
    std::string user_agent;                          // empty: no user-agent header
    std::chrono::milliseconds connect_timeout{0};    // 0: the transport's default
    std::chrono::milliseconds head_timeout{30000};   // request start to the end of the reply head
    std::string ca_file;                             // empty: the system trust store
    std::size_t max_body = 16u << 20;                // a longer body fails to read
};

struct Header {
    std::string name;
    std::string value;
};

enum class SendFailure {
    InvalidRequest,  // an address or header that cannot be sent as given
    TimedOut,        // no reply head within the head timeout
    Failed,          // connection, name lookup, TLS or protocol failure
};

enum class BodyFailure {
    TimedOut,
    TooLarge,
    Failed,
};

struct Transfer;

// A reply whose head has arrived. Its body is read only on request; dropping the reply
// closes the connection.
class Reply {
public:
    explicit Reply(std::unique_ptr<Transfer> transfer);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    ~Reply();

    long status() const;
    // Reads the rest of the body, waiting at most `limit` from now.
    Result<std::string, BodyFailure> read_body(std::chrono::milliseconds limit);

private:
    std::unique_ptr<Transfer> transfer_;
};

class Client {
public:
    static Result<Client> make(ClientOptions options);

    // POSTs `body` to the absolute https address `url`. Header values holding control
    // characters (a line break, say) are refused rather than sent.
    Result<Reply, SendFailure> post(std::string_view url, const std::vector<Header>& headers,
                                    std::string_view body) const;

    const ClientOptions& options() const { return options_; }

private:
    explicit Client(ClientOptions options) : options_(std::move(options)) {}
    ClientOptions options_;
};

}  // namespace ovrin::http
