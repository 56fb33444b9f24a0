#include "ovrin/unique_fd.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>

#include <csignal>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ovrin {
namespace {

bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesWhatItOwnsOnceAndMovesOwnership) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    {
        UniqueFd read_end(ends[0]);
        UniqueFd write_end(ends[1]);
        UniqueFd moved(std::move(read_end));
        EXPECT_FALSE(read_end);
        EXPECT_EQ(moved.get(), ends[0]);
        moved = std::move(write_end);  // the read end it held is closed now
        EXPECT_FALSE(is_open(ends[0]));
        EXPECT_TRUE(is_open(ends[1]));
        moved.reset();
        EXPECT_FALSE(moved);
    }
    EXPECT_FALSE(is_open(ends[1]));
}

void on_signal(int) {}

TEST(WriteAll, GoesOnAfterAWriteThatASignalCutShort) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    UniqueFd read_end(ends[0]);
    UniqueFd write_end(ends[1]);
    struct sigaction action = {}, old_action;
    action.sa_handler = on_signal;  // no SA_RESTART: the blocked write returns what it wrote
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old_action), 0);

    const std::string bytes(1 << 20, 'x');
    bool written = false;
    std::thread writer([&] {
        written = write_all(write_end.get(), bytes);
        write_end.reset();  // the reader sees the end of what was written
    });
    // Once the pipe is full the writer waits inside write(); the signal cuts that write short.
    int queued = 0;
    while (::ioctl(read_end.get(), FIONREAD, &queued) == 0 && queued < 65536)
        std::this_thread::yield();
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    std::string got;
    char buffer[65536];
    while (got.size() < bytes.size()) {
        const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    writer.join();
    ::sigaction(SIGUSR1, &old_action, nullptr);
    EXPECT_TRUE(written);
    EXPECT_EQ(got.size(), bytes.size());
}

TEST(WriteAll, AFailedWriteIsFalseWithItsErrno) {
    errno = 0;
    EXPECT_FALSE(write_all(-1, "x"));
    EXPECT_EQ(errno, EBADF);
    EXPECT_TRUE(write_all(-1, ""));  // nothing to write
}

}  // namespace
}  // namespace ovrin
