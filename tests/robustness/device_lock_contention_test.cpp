// The device lock shared by many processes at once, takers meeting one stale lock file, and a
// holder that dies while holding it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

// Rounds of takers that all meet one stale lock file at the same moment. Each taker tries
// once (a zero timeout); a winner holds on until every taker of its round has tried, so two
// winners of one round would hold the lock together.
struct StaleRounds {
    std::atomic<int> round;      // the round the takers may start, set by the parent
    std::atomic<int> tried;      // takers of this round whose take has answered
    std::atomic<int> winners;    // of them, the ones that hold the lock
    std::atomic<int> finished;   // takers done with this round
    std::atomic<bool> released;  // the parent's own release in this round has returned
    std::atomic<int> lost_files; // winners whose lock file was gone while they held it
};

void wait_until(const std::function<bool()>& ready) {
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!ready() && std::chrono::steady_clock::now() < give_up) sched_yield();
}

// The file at `path` still holds this process's id: its own take made it.
bool file_is_own(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    return text == std::to_string(getpid()) + "\n";
}

void age_file(const std::string& path, std::chrono::seconds back) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[1] = times[0];
    times[1].tv_sec -= back.count();
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class StaleLockRounds : public DeviceLockContention {
protected:
    static constexpr int TAKERS = 12;
    static constexpr int ROUNDS = 200;

    struct Outcome {
        int without_winner = 0;
        int several_winners = 0;
    };

    // Runs the rounds; `prepare` leaves a stale lock file before each round starts, and
    // `during` runs in the parent (given the round) while the takers try.
    Outcome run_rounds(const std::function<void()>& prepare, const std::function<void(int)>& during) {
        void* shared = mmap(nullptr, sizeof(StaleRounds), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(shared, MAP_FAILED);
        state = new (shared) StaleRounds{};
        std::vector<pid_t> children;
        for (int t = 0; t < TAKERS; ++t) {
            pid_t pid = fork();
            if (pid == 0) {
                for (int round = 1; round <= ROUNDS; ++round) {
                    wait_until([&] { return state->round.load() >= round; });
                    auto lock = acquire_device_lock(dir, 0s);
                    if (lock) ++state->winners;
                    ++state->tried;
                    if (lock) {
                        wait_until([&] { return state->tried.load() == TAKERS && state->released.load(); });
                        if (!file_is_own(lock_file())) ++state->lost_files;
                        release_device_lock(lock.value());
                    }
                    ++state->finished;
                }
                _exit(0);
            }
            children.push_back(pid);
        }
        Outcome outcome;
        for (int round = 1; round <= ROUNDS; ++round) {
            prepare();
            state->tried = 0;
            state->winners = 0;
            state->finished = 0;
            state->released = false;
            state->round = round;
            during(round);
            state->released = true;
            wait_until([&] { return state->finished.load() == TAKERS; });
            if (state->winners.load() == 0) ++outcome.without_winner;
            if (state->winners.load() > 1) ++outcome.several_winners;
            std::filesystem::remove(lock_file());
        }
        for (pid_t child : children) {
            int status = 0;
            EXPECT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        return outcome;
    }

    std::string lock_file() const { return dir + "/device.lock"; }
    StaleRounds* state = nullptr;
};

// A holder that died long ago: one taker takes its file over, the others find the lock held.
TEST_F(StaleLockRounds, TakersMeetingADeadHoldersFileNeverBothHoldIt) {
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    const Outcome outcome = run_rounds(
        [&] {
            std::ofstream(lock_file()) << "1\n";
            age_file(lock_file(), 30s);
        },
        [](int) {});
    EXPECT_EQ(outcome.several_winners, 0) << "rounds of " << ROUNDS << " in which two held the lock at once";
    EXPECT_EQ(outcome.without_winner, 0);
    EXPECT_EQ(state->lost_files.load(), 0);
}

// A holder that kept the lock past the stale limit releases it just as the takers take it
// over: its release removes its own file only, never the one that a taker has just made.
TEST_F(StaleLockRounds, OverdueHolderReleasingDuringTheTakeOverKeepsTheTakersFile) {
    std::optional<DeviceLock> overdue;
    const Outcome outcome = run_rounds(
        [&] {
            auto lock = acquire_device_lock(dir, 1s);
            ASSERT_TRUE(lock.ok());
            overdue.emplace(std::move(lock.value()));
            age_file(lock_file(), 30s);
        },
        [&](int round) {
            // Spread the release over the takers' first tries.
            const auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(round % 10 * 20);
            while (std::chrono::steady_clock::now() < at) {
            }
            release_device_lock(*overdue);
        });
    EXPECT_EQ(state->lost_files.load(), 0) << "a release removed a file that a taker had made";
    // A round may have no winner: the release can come between a taker's two tries.
    EXPECT_EQ(outcome.several_winners, 0);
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
