// Test helper: a Node.js HTTPS server on 127.0.0.1 with a certificate from a CA made for the
// test (openssl, in a private temporary folder). Replies are scripted per path; every request
// is recorded. The server and its folder go away with this object, and the server also ends
// on its own when the test process dies (its standard input closes).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace ovrin::testing {

class TestHttpsServer {
public:
    TestHttpsServer();  // starts the server; fails the calling test (and is not usable) on error
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    bool running() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }
    std::string base_url() const;             // "https://127.0.0.1:<port>"
    const std::string& ca_file() const { return ca_file_; }
    const std::string& folder() const { return folder_; }

    // Replaces the whole script: {path: {status, body, headers, headDelayMs, bodyDelayMs, hangUp}}.
    void script(const nlohmann::json& entries);
    // Every request so far, oldest first: {method, path, headers, body}.
    std::vector<nlohmann::json> requests() const;

private:
    std::string folder_;
    std::string ca_file_;
    std::string script_file_;
    std::string log_file_;
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 with no listener (bound and closed again).
int unused_loopback_port();

// A listener on 127.0.0.1 whose accept queue is full, so that a further connection is never
// set up: the client's connect waits until its own timeout.
class UnansweredListener {
public:
    UnansweredListener();
    ~UnansweredListener();
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    int port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};

}  // namespace ovrin::testing
