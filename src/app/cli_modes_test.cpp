/*
 * Checks the command-line modes by their output and exit status. For failures of the store or the
 * lock, a forked child runs the whole mode with its own environment, and the parent reads its two
 * streams through pipes. For the cases that need a stored record, the test binary starts itself
 * again beside a real Secret Service and calls the inner functions directly, with temporary files
 * as output.
 */
#include "cli_modes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device_lock.h"
#include "record.h"
#include "signout_marker.h"

namespace ovrin::app {
namespace {

using namespace std::chrono_literals;

class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/ovrin-cli-test.XXXXXX";
        path = ::mkdtemp(pattern);
    }
    // Runs in the parent only: the forked child leaves through std::exit, which does not destroy
    // locals.
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Reads until the end of the stream, which comes once all writing ends are closed, and then closes
// the descriptor itself.
std::string drain(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

struct ModeRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs a mode in a child process with the given environment, as the program would.
ModeRun run_mode(void (*mode)(), const std::vector<std::pair<const char*, std::string>>& env) {
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    // Text still buffered at the fork would exist in both processes, and the child would write its
    // copy into the pipe on exit.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        for (const auto& [name, value] : env) ::setenv(name, value.c_str(), 1);
        // The mode ends the child with std::exit, so the child does not go on into the parent's
        // part below.
        mode();
    }
    ::close(out[1]);
    ::close(err[1]);
    ModeRun run;
    // The parent has closed its writing ends by now, or these reads would not end. Draining one
    // pipe after the other works because a mode writes just a short line.
    run.out = drain(out[0]);
    run.err = drain(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// No session bus to reach: every secret-store call fails at once.
const std::pair<const char*, std::string> NO_BUS{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ovrin-bus"};

TEST(CliModes, UnreachableSecretStore) {
    Scratch scratch;
    for (const char* sw : {"1", "0"}) {  // the switch is not read by either mode
        SCOPED_TRACE(sw);
        std::vector<std::pair<const char*, std::string>> env = {
            NO_BUS, {"OVRIN_SIGNIN_DIR", scratch.path + "/shared"}, {"OVRIN_SHARED_SIGNIN", sw}};
        ModeRun state = run_mode(cli_signin_state, env);
        // The state mode treats an unreadable store as signed out and succeeds. The sign-out below
        // has to report it, as a record might still be there.
        EXPECT_EQ(state.status, 0);
        EXPECT_EQ(state.out, "shared sign-in: signed out\n");
        EXPECT_EQ(state.err, "");

        ModeRun sign_out = run_mode(cli_sign_out, env);
        // The number is written out, so that a change of CLI_SIGN_OUT_FAILED, which callers of the
        // program would notice, fails here.
        EXPECT_EQ(sign_out.status, 2);
        EXPECT_EQ(sign_out.out, "");
        EXPECT_EQ(sign_out.err, "shared sign-in: sign-out failed (no-vault)\n");
        EXPECT_EQ(signin::read_signed_out_at(scratch.path + "/shared"), 0);
        EXPECT_FALSE(std::filesystem::exists(scratch.path + "/shared/device.lock"));
    }
}

TEST(CliModes, LockNotTakenIsBusy) {
    Scratch scratch;
    // With a plain file as the shared folder no lock file can be made inside it. That counts as
    // busy too.
    std::string not_a_folder = scratch.path + "/file";
    std::ofstream(not_a_folder) << "x";
    ModeRun cannot_make = run_mode(cli_sign_out, {NO_BUS, {"OVRIN_SIGNIN_DIR", not_a_folder}});
    EXPECT_EQ(cannot_make.status, 2);
    EXPECT_EQ(cannot_make.out, "");
    EXPECT_EQ(cannot_make.err, "shared sign-in: sign-out failed (busy)\n");

    std::string held = scratch.path + "/held";
    std::filesystem::create_directories(held);
    // A lock file made by hand plays the other holder.
    std::ofstream(held + "/device.lock") << "1\n";
    auto start = std::chrono::steady_clock::now();
    // The store is unreachable as well, yet the answer is "busy" and not "no-vault": the lock
    // comes first.
    ModeRun busy = run_mode(cli_sign_out, {NO_BUS, {"OVRIN_SIGNIN_DIR", held}});
    EXPECT_GE(std::chrono::steady_clock::now() - start, signin::DEVICE_LOCK_TIMEOUT);
    EXPECT_EQ(busy.status, 2);
    EXPECT_EQ(busy.err, "shared sign-in: sign-out failed (busy)\n");
    EXPECT_FALSE(std::filesystem::exists(held + "/signed-out-at"));
}

// What a run wrote to a descriptor.
class Capture {
public:
    Capture() : file_(std::tmpfile()) {}
    ~Capture() { std::fclose(file_); }
    int fd() const { return ::fileno(file_); }
    std::string take() {
        std::string text;
        char buffer[512];
        ssize_t n;
        off_t offset = 0;
        while ((n = ::pread(fd(), buffer, sizeof(buffer), offset)) > 0) {
            text.append(buffer, static_cast<size_t>(n));
            offset += n;
        }
        // Empties the file for the next run. Without the seek back to 0, the next write would land
        // at the old position, after a gap of zero bytes.
        EXPECT_EQ(::ftruncate(fd(), 0), 0);
        ::lseek(fd(), 0, SEEK_SET);
        return text;
    }

private:
    FILE* file_;
};

// A loopback port that was free a moment ago (bound and closed again).
int unused_loopback_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left at zero, which lets the system pick a free one; getsockname then tells
    // which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

std::string self_path() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    // readlink does not terminate the text, so its length has to come from n.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// The rows that need a record in a real Secret Service: this test runs itself again inside a
// private session bus with gnome-keyring (shared-signin/testing/with-secret-service).
TEST(CliModes, WithARealSecretService) {
    // Tells the outer run from the inner one. The outer run finds it unset, starts this same test
    // through the runner and passes if that exits with 0.
    const char* mode = std::getenv("OVRIN_SECRET_SERVICE_MODE");
    if (mode == nullptr) {
        std::string runner = std::string(OVRIN_SOURCE_DIR) + "/shared-signin/testing/with-secret-service";
        std::string command = "'" + runner + "' --unlocked -- '" + self_path() +
                              "' --gtest_filter=CliModes.WithARealSecretService";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return;
    }
    ASSERT_STREQ(mode, "unlocked");
    Scratch scratch;
    std::string dir = scratch.path + "/shared";
    // Logout calls go to a loopback port without a listener: their outcome is ignored anyway.
    auto context =
        signin::make_signin_context(dir, {"https://127.0.0.1:" + std::to_string(unused_loopback_port()), ""});
    Capture out, err;

    EXPECT_EQ(run_cli_signin_state(context, out.fd()), 0);
    EXPECT_EQ(out.take(), "shared sign-in: signed out\n");

    auto record = signin::new_shared_record("user-1", "refresh-token-0123456789");
    ASSERT_TRUE(signin::store_shared_record(context.identity, signin::shared_record_json(*record)).ok());
    EXPECT_EQ(run_cli_signin_state(context, out.fd()), 0);
    EXPECT_EQ(out.take(), "shared sign-in: signed in\n");

    EXPECT_EQ(run_cli_sign_out(context, out.fd(), err.fd()), 0);
    EXPECT_EQ(out.take(), "shared sign-in: signed out (record removed)\n");
    std::int64_t marker = signin::read_signed_out_at(dir);
    EXPECT_GT(marker, 0);

    EXPECT_EQ(run_cli_sign_out(context, out.fd(), err.fd()), 0);
    EXPECT_EQ(out.take(), "shared sign-in: signed out (no record)\n");
    // The marker moves on even when a sign-out finds no record.
    EXPECT_GT(signin::read_signed_out_at(dir), marker);

    // An entry that is no valid record: signed out, and the sign-out removes it quietly.
    auto entry = signin::open_store_entry(context.identity);
    // Set directly on the entry, as a text with version 2 could not come from the code that makes
    // records.
    ASSERT_TRUE(entry->set(R"({"v":2,"user_id":"u","refresh_token":"abcdefghij012345"})").ok());
    EXPECT_EQ(run_cli_signin_state(context, out.fd()), 0);
    EXPECT_EQ(out.take(), "shared sign-in: signed out\n");
    EXPECT_EQ(run_cli_sign_out(context, out.fd(), err.fd()), 0);
    EXPECT_EQ(out.take(), "shared sign-in: signed out (no record)\n");
    EXPECT_TRUE(entry->get().error().no_entry());
    // Nothing was taken from err before, so this one check covers all the sign-outs above.
    EXPECT_EQ(err.take(), "");
}

}  // namespace
}  // namespace ovrin::app
