// The device lock shared by many processes at once, and a holder that dies while holding it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "device_lock.h"

namespace ovrin::signin {
namespace {

using namespace std::chrono_literals;

class DeviceLockContention : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/ovrin-lock-contention-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        dir = root + "/shared";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string root;
    std::string dir;
};

// What the processes share: how many hold the lock right now, the most that ever did, and
// the takes that succeeded or failed.
struct Tally {
    std::atomic<int> holders;
    std::atomic<int> most;
    std::atomic<int> taken;
    std::atomic<int> failed;
};

TEST_F(DeviceLockContention, SixteenProcessesNeverHoldItTogether) {
    constexpr int PROCESSES = 16;
    constexpr int ROUNDS = 200;
    void* shared = mmap(nullptr, sizeof(Tally), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* tally = new (shared) Tally{};

    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int round = 0; round < ROUNDS; ++round) {
                auto lock = acquire_device_lock(dir, 30s);
                if (!lock) {
                    tally->failed++;
                    continue;
                }
                const int now = ++tally->holders;
                int seen = tally->most.load();
                while (now > seen && !tally->most.compare_exchange_weak(seen, now)) {
                }
                usleep(200);
                --tally->holders;
                tally->taken++;
                release_device_lock(lock.value());
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(tally->most.load(), 1) << "two processes held the lock at once";
    EXPECT_EQ(tally->taken.load(), PROCESSES * ROUNDS);
    EXPECT_EQ(tally->failed.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
    munmap(shared, sizeof(Tally));
}

// A holder killed with the lock: the callers' 3 s timeout still finds it held, and the first
// take after the 20 s stale time takes it over.
TEST_F(DeviceLockContention, KilledHolderIsTakenOverOnceStale) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = acquire_device_lock(dir, 3s);
        char c = lock ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
    ASSERT_EQ(kill(holder, SIGKILL), 0);
    ASSERT_EQ(waitpid(holder, nullptr, 0), holder);

    const std::string lock_file = dir + "/device.lock";
    struct stat st {};
    ASSERT_EQ(stat(lock_file.c_str(), &st), 0) << "the dead holder's file stays behind";
    const auto made = std::chrono::system_clock::time_point(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));

    auto busy = acquire_device_lock(dir, DEVICE_LOCK_TIMEOUT);
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().kind, DeviceLockError::Kind::Timeout);

    auto taken = acquire_device_lock(dir, 40s);
    ASSERT_TRUE(taken.ok()) << taken.error().message;
    const auto age = std::chrono::system_clock::now() - made;
    EXPECT_GT(age, DEVICE_LOCK_STALE_AFTER);
    EXPECT_LT(age, DEVICE_LOCK_STALE_AFTER + 1s) << "taken over within one retry of going stale";
    release_device_lock(taken.value());
    EXPECT_FALSE(std::filesystem::exists(lock_file));
}

}  // namespace
}  // namespace ovrin::signin
