// The start hand-off as the program runs it before its main window exists, with a stored
// record and a platform on loopback that answers at once. Each round times the whole hand-off,
// then the same two calls alone on a client of the same kind: the difference is the
// hand-off's own work (the device lock, the secret store, the record, the address), which
// should be a small fraction of the calls. The parts of that own work are timed alone too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_lock.h"
#include "net/signin_api.h"
#include "ovrin/signin/context.h"
#include "ovrin/signin/operations.h"
#include "record.h"
#include "test_https_server.h"

using namespace ovrin;
using namespace ovrin::signin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int ROUNDS = 40;
constexpr int WARM_UP = 3;
constexpr std::string_view START = "https://play.ovrin.example/app/orbit-pad?standalone=1&sv=1.0.0.3";
const std::string REFRESH_TOKEN = "refresh-token-0123456789abcdef";

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

template <typename F>
double timed(F&& f) {
    const auto t0 = Clock::now();
    f();
    return ms_since(t0);
}

int give_up(const char* what) {
    std::fprintf(stderr, "bench_start_handoff: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    testing::TestHttpsServer server;
    if (!server.running()) return give_up("the loopback server did not start");
    server.script({
        {"/api/auth/refresh",
         {{"status", 200}, {"body", nlohmann::json{{"token", "access-1"}, {"refreshToken", REFRESH_TOKEN}}.dump()}}},
        {"/api/sso/ticket",
         {{"status", 200}, {"body", nlohmann::json{{"ticket", "ticket-0123456789abcdef0123456789a"}}.dump()}}},
    });
    const std::string dir = server.folder() + "/shared";
    const SigninClientConfig config{server.base_url(), server.ca_file()};
    const StoreIdentity identity = store_identity();
    const auto record = new_shared_record("user-1", REFRESH_TOKEN);
    if (!record || !store_shared_record(identity, shared_record_json(*record)))
        return give_up("no Secret Service to store the record in (run it through bench/start_handoff/run)");

    std::vector<double> whole, calls, own, own_rest, lock, read, write;
    for (int round = 0; round < WARM_UP + ROUNDS; ++round) {
        std::string address;
        // As the program does it: a context of its own, then the hand-off.
        const double t_whole = timed([&] { address = start_handoff(make_signin_context(dir, config), START); });
        if (address == START) return give_up("the hand-off did not happen");

        const SigninContext context = make_signin_context(dir, config);
        bool called = false;
        const double t_calls = timed([&] {
            auto renewed = refresh_session(context.client, REFRESH_TOKEN);
            called = renewed && request_ticket(context.client, renewed->token).ok();
        });
        if (!called) return give_up("the calls alone failed");

        const double t_lock = timed([&] { (void)acquire_device_lock(dir, context.lock_timeout); });
        const double t_read = timed([&] { (void)read_shared_record(identity); });
        const double t_write = timed([&] { (void)store_shared_record(identity, shared_record_json(*record)); });
        if (round < WARM_UP) continue;
        whole.push_back(t_whole);
        calls.push_back(t_calls);
        own.push_back(t_whole - t_calls);
        own_rest.push_back(t_whole - t_calls - t_read - t_write);
        lock.push_back(t_lock);
        read.push_back(t_read);
        write.push_back(t_write);
    }
    (void)delete_shared_record(identity);

    const double own_ms = median(own), calls_ms = median(calls);
    std::printf("start hand-off, %d rounds (medians): whole %.2f ms, its two calls alone %.2f ms, "
                "own work %.2f ms (device lock %.2f, record read %.2f, record write %.2f)\n",
                ROUNDS, median(whole), calls_ms, own_ms, median(lock), median(read), median(write));
    std::printf("figure handoff_whole_ms %.3f\nfigure handoff_calls_ms %.3f\nfigure handoff_own_ms %.3f\n"
                "figure handoff_store_ms %.3f\nfigure handoff_own_rest_ms %.3f\n",
                median(whole), calls_ms, own_ms, median(read) + median(write), median(own_rest));
    return 0;
}
