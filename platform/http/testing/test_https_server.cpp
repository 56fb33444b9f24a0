/*
 * Runs a Node.js HTTPS server as a child process for tests and offers two loopback socket helpers.
 * The constructor prepares a temporary folder with certificates, an empty script and an empty log,
 * starts the child, and blocks until it reports its port on standard output. From then on the two
 * processes share only files: replies go out through the script file and requests come back
 * through the log. The destructor stops the child before it deletes the folder.
 */
#include "test_https_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ovrin::testing {
namespace {

// Goes through the shell and discards all output; only exit status 0 counts as success. Arguments
// are not quoted, so paths must hold no spaces or shell characters, which the mkdtemp pattern
// below ensures.
bool run_quiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void write_file(const std::string& path, const std::string& text) {
    std::string temp = path + ".new";
    {
        // The inner scope closes and flushes the stream before the rename, so the complete text is
        // what takes the old file's place.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::rename(temp.c_str(), path.c_str());  // the server never reads half a script
}

}  // namespace

// Each early return leaves port_ at 0, so running() is false. The object still counts as
// constructed, and the destructor cleans up whatever was made so far.
TestHttpsServer::TestHttpsServer() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/ovrin-https.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("TestHttpsServer: mkdtemp");
        return;
    }
    folder_ = pattern;
    ca_file_ = folder_ + "/ca.pem";
    script_file_ = folder_ + "/script.json";
    log_file_ = folder_ + "/requests.log";
    const std::string& d = folder_;
    bool made =
        run_quiet("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2"
                  " -subj /CN=ovrin-test-ca -keyout " + d + "/ca.key -out " + ca_file_ +
                  " -addext basicConstraints=critical,CA:TRUE"
                  " -addext keyUsage=critical,keyCertSign,cRLSign") &&
        run_quiet("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2"
                  " -subj /CN=localhost -CA " + ca_file_ + " -CAkey " + d + "/ca.key -keyout " + d +
                  "/leaf.key -out " + d + "/leaf.pem"
                  " -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
                  " -addext basicConstraints=CA:FALSE");
    if (!made) {
        std::fprintf(stderr, "TestHttpsServer: openssl could not make the test certificates\n");
        return;
    }
    write_file(script_file_, "{}");
    write_file(log_file_, "");

    // Close-on-exec keeps the original pipe ends out of the child; the dup2 actions give it just
    // descriptors 0 and 1. If it inherited the write end of its own standard input, it would never
    // see that input close.
    int in_pipe[2];
    int out_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    std::string script = OVRIN_HTTPS_SERVER_SCRIPT;
    std::string key = d + "/leaf.key";
    std::string cert = d + "/leaf.pem";
    char* argv[] = {const_cast<char*>("node"), script.data(), key.data(), cert.data(),
                    script_file_.data(), log_file_.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the output's write end, or the read loop below would block
    // forever if the child died without printing a line.
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (spawned != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        std::fprintf(stderr, "TestHttpsServer: node could not be started\n");
        return;
    }
    // Stored before the port is known, so that the destructor also stops and reaps a child that
    // failed to start up properly.
    pid_ = pid;
    stdin_fd_ = in_pipe[1];

    std::string line;
    char c;
    while (read(out_pipe[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    close(out_pipe[0]);
    // For example, "PORT 41234" gives 41234, as the prefix is 5 characters long. Any other line,
    // or end of file, leaves port_ at 0.
    if (line.rfind("PORT ", 0) == 0) port_ = std::atoi(line.c_str() + 5);
    if (port_ <= 0) std::fprintf(stderr, "TestHttpsServer: the server did not start\n");
}

// Waiting for the child to exit reaps it and makes sure that it no longer writes to the folder
// being removed. The error_code overload keeps a failed removal from throwing out of a destructor.
TestHttpsServer::~TestHttpsServer() {
    if (stdin_fd_ >= 0) close(stdin_fd_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::string TestHttpsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

void TestHttpsServer::script(const nlohmann::json& entries) { write_file(script_file_, entries.dump()); }

// Reads the log anew on each call, one JSON value per line. A malformed line becomes a discarded
// value instead of an exception and still counts as an element.
std::vector<nlohmann::json> TestHttpsServer::requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_file_);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) out.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return out;
}

// The address leaves the port at 0, so the kernel picks a free one and getsockname reads it back.
// Returns 0 on failure.
int unused_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

// Nothing ever accepts here, so with a backlog of 0 a few connections fill the queue. On failure
// port_ stays 0, which callers can check.
UnansweredListener::UnansweredListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hang the
        // constructor. The result is ignored: fillers may be connected or still trying.
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        (void)connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers_.push_back(filler);
    }
}

UnansweredListener::~UnansweredListener() {
    for (int filler : fillers_) close(filler);
    if (listener_ >= 0) close(listener_);
}

}  // namespace ovrin::testing
