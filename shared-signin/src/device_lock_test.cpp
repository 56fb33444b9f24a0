#include "device_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_folder.h"

namespace ovrin::signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using ovrin::testing::read_text;
using ovrin::testing::TempFolder;
using ovrin::testing::write_text;

// Sets the modification time of `path` (not of a link's target) to now + offset.
void set_age(const std::string& path, std::chrono::seconds offset_into_future) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    timespec times[2] = {now, now};
    times[1].tv_sec += offset_into_future.count();
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class DeviceLockTest : public ::testing::Test {
protected:
    TempFolder temp;
    std::string dir = temp / "shared";
    std::string lock_file = dir + "/device.lock";
};

TEST_F(DeviceLockTest, TakeMakesFolderAndFileReleaseRemovesIt) {
    mode_t old_mask = umask(0);
    auto lock = acquire_device_lock(dir + "/", 1s);
    umask(old_mask);
    ASSERT_TRUE(lock.ok()) << lock.error().message;
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), lock_file);
    EXPECT_EQ(read_text(lock_file), std::to_string(getpid()) + "\n");
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(lock_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);

    release_device_lock(*lock);
    EXPECT_FALSE(lock->held());
    EXPECT_FALSE(std::filesystem::exists(lock_file));
    release_device_lock(*lock);  // a second release does nothing

    // The guard releases on its own, and the lock can be taken again.
    { auto again = acquire_device_lock(dir, 1s); ASSERT_TRUE(again.ok()); }
    EXPECT_FALSE(std::filesystem::exists(lock_file));
}

TEST_F(DeviceLockTest, HeldFileTimesOutOnTheFirstTryAfterTheTimeout) {
    // Fresh, just short of stale, and in the future: all count as held.
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    for (auto offset : {0s, -19s, 3600s}) {
        SCOPED_TRACE(offset.count());
        write_text(lock_file, "1\n");  // another process's take
        set_age(lock_file, offset);
        auto start = Clock::now();
        auto second = acquire_device_lock(dir, 300ms);
        auto waited = Clock::now() - start;
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().kind, DeviceLockError::Kind::Timeout);
        EXPECT_GE(waited, 300ms);
        EXPECT_LT(waited, 300ms + DEVICE_LOCK_RETRY + 60ms);
        EXPECT_TRUE(std::filesystem::exists(lock_file));
    }
}

TEST_F(DeviceLockTest, StaleFileIsTakenOverAtOnce) {
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    write_text(lock_file, "999999\n");
    set_age(lock_file, -21s);
    auto start = Clock::now();
    auto lock = acquire_device_lock(dir, 0s);  // no wait needed: the take retries at once
    EXPECT_LT(Clock::now() - start, 30ms);
    ASSERT_TRUE(lock.ok());
    EXPECT_EQ(read_text(lock_file), std::to_string(getpid()) + "\n");
}

TEST_F(DeviceLockTest, StaleEntryThatCannotBeRemovedStaysBoundedByTheTimeout) {
    ASSERT_TRUE(std::filesystem::create_directories(lock_file + "/inside"));  // unlink fails on it
    set_age(lock_file, -60s);
    auto start = Clock::now();
    auto lock = acquire_device_lock(dir, 200ms);
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().kind, DeviceLockError::Kind::Timeout);
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(DeviceLockTest, ReleaseLeavesAFileThatAnotherTakerMade) {
    auto overdue = acquire_device_lock(dir, 1s);
    ASSERT_TRUE(overdue.ok());
    // The holder kept it past the stale limit; a waiting taker took over.
    set_age(lock_file, -21s);
    auto taker = acquire_device_lock(dir, 1s);
    ASSERT_TRUE(taker.ok());
    release_device_lock(*overdue);
    EXPECT_TRUE(std::filesystem::exists(lock_file));
    EXPECT_FALSE(overdue->held());
    release_device_lock(*taker);
    EXPECT_FALSE(std::filesystem::exists(lock_file));
}

TEST_F(DeviceLockTest, FolderThatCannotBeMadeIsAnIoError) {
    write_text(temp / "file", "x");
    for (const std::string& bad : {temp / "file", temp / "file/below"}) {
        auto lock = acquire_device_lock(bad, 1s);
        ASSERT_FALSE(lock.ok());
        EXPECT_EQ(lock.error().kind, DeviceLockError::Kind::Io);
        EXPECT_FALSE(lock.error().message.empty());
    }
}

// In a folder that others may write to, what another user planted there is refused.
TEST_F(DeviceLockTest, PlantedFolderOrLinkInASharedParentIsRefused) {
    std::string shared = temp / "tmp";
    ASSERT_TRUE(std::filesystem::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    auto refused = [](const std::string& planted) {
        SCOPED_TRACE(planted);
        auto lock = acquire_device_lock(planted, 100ms);
        ASSERT_FALSE(lock.ok());
        EXPECT_EQ(lock.error().kind, DeviceLockError::Kind::Io);
        EXPECT_FALSE(std::filesystem::exists(planted + "/device.lock"));
    };

    std::string linked = shared + "/linked";
    ASSERT_TRUE(std::filesystem::create_directory(temp / "elsewhere"));
    std::filesystem::create_directory_symlink(temp / "elsewhere", linked);
    refused(linked);

    // A folder of our own there is fine, and gets narrowed.
    std::string own = shared + "/own";
    ASSERT_TRUE(std::filesystem::create_directory(own));
    ASSERT_EQ(chmod(own.c_str(), 0777), 0);
    auto lock = acquire_device_lock(own, 100ms);
    ASSERT_TRUE(lock.ok()) << lock.error().message;

    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    std::string foreign = shared + "/foreign";
    ASSERT_TRUE(std::filesystem::create_directory(foreign));
    ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
    refused(foreign);
}

TEST_F(DeviceLockTest, LinkAtTheLockPathIsNeverFollowed) {
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    std::string target = temp / "target";
    write_text(target, "precious");
    std::filesystem::create_symlink(target, lock_file);
    auto held = acquire_device_lock(dir, 100ms);
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(read_text(target), "precious");

    set_age(lock_file, -21s);  // a stale link is removed, its target stays
    auto lock = acquire_device_lock(dir, 100ms);
    ASSERT_TRUE(lock.ok());
    EXPECT_EQ(read_text(target), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(lock_file));
}

// Several processes take and release the lock many times, each appending an opening and a
// closing line to one file while it holds it: the lines never interleave.
TEST_F(DeviceLockTest, ExcludesOtherProcesses) {
    constexpr int PROCESSES = 4;
    constexpr int ROUNDS = 25;
    std::string journal = temp / "journal";
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int round = 0; round < ROUNDS; ++round) {
                auto lock = acquire_device_lock(dir, 10s);
                if (!lock) {
                    ++failures;
                    continue;
                }
                int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                std::string begin = "B " + std::to_string(getpid()) + "\n";
                std::string end = "E " + std::to_string(getpid()) + "\n";
                failures += write(fd, begin.data(), begin.size()) != ssize_t(begin.size());
                usleep(500);
                failures += write(fd, end.data(), end.size()) != ssize_t(end.size());
                close(fd);
            }
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(read_text(journal));
    std::string kind, pid, open_pid;
    int pairs = 0;
    while (lines >> kind >> pid) {
        if (kind == "B") {
            ASSERT_TRUE(open_pid.empty()) << pid << " began while " << open_pid << " held the lock";
            open_pid = pid;
        } else {
            ASSERT_EQ(pid, open_pid);
            open_pid.clear();
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, PROCESSES * ROUNDS);
    EXPECT_FALSE(std::filesystem::exists(lock_file));
}

}  // namespace
}  // namespace ovrin::signin
