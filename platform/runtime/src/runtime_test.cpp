/*
 * Checks the process-wide worker, blocking and timer facilities through their public functions,
 * and thread retirement on a ThreadPool of its own. Tasks capture the test's locals by reference,
 * so latches and futures hold a test back until its tasks have run.
 */
#include "ovrin/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "thread_pool.h"

namespace ovrin::runtime {
namespace {

using namespace std::chrono_literals;

// An exception leaving a thread's function would terminate the process, so the second task also
// shows that the pool caught the first one's.
TEST(Runtime, SpawnRunsOnAnotherThreadAndSurvivesAThrowingTask) {
    spawn([] { throw std::runtime_error("task failure"); });
    std::promise<std::thread::id> ran;
    spawn([&] { ran.set_value(std::this_thread::get_id()); });
    auto future = ran.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(Runtime, RunBlockingGivesTheValueOrNothingWhenTheJobThrew) {
    EXPECT_EQ(run_blocking([] { return std::string("done"); }), std::optional<std::string>("done"));
    // The explicit int is needed: a lambda that only throws would be deduced as void, which
    // run_blocking rejects at compile time.
    EXPECT_EQ(run_blocking([]() -> int { throw std::runtime_error("boom"); }), std::nullopt);
    // A move-only job and a move-only result.
    auto owned = std::make_unique<int>(7);
    auto result = run_blocking([p = std::move(owned)]() mutable { return std::move(p); });
    ASSERT_TRUE(result.has_value());
    // One dereference for the optional, one for the unique_ptr inside it.
    EXPECT_EQ(**result, 7);
}

TEST(Runtime, BlockingJobsNeverWaitForEachOther) {
    // More simultaneous jobs than any fixed pool would hold: each waits until all of them run
    // at once, which only a pool that grows lets happen.
    constexpr int n = 48;
    // With fewer than 48 threads this latch would never open and the test would hang.
    std::latch all_in(n);
    std::latch done(n);
    for (int i = 0; i < n; ++i) {
        spawn_blocking([&] {
            all_in.arrive_and_wait();
            done.count_down();
        });
    }
    done.wait();
}

TEST(Runtime, TasksWaitingOnBlockingJobsAllFinish) {
    // Worker threads number 4 to 16, so on a four-core machine four tasks block at a time. They
    // finish because the inner jobs run on the other pool.
    constexpr int n = 16;
    std::atomic<int> finished = 0;
    std::latch done(n);
    for (int i = 0; i < n; ++i) {
        spawn([&] {
            finished += run_blocking([] {
                std::this_thread::sleep_for(5ms);
                return 1;
            }).value_or(0);
            done.count_down();
        });
    }
    done.wait();
    EXPECT_EQ(finished.load(), n);
}

TEST(Runtime, SpawnAfterWaitsAtLeastTheDelayAndKeepsDeadlineOrder) {
    const auto start = std::chrono::steady_clock::now();
    std::mutex m;
    std::vector<int> order;
    std::latch done(2);
    // The later deadline is added first, so the order {1, 2} needs the timer thread to wake early
    // for the 40 ms entry.
    spawn_after(120ms, [&] {
        std::lock_guard l(m);
        order.push_back(2);
        done.count_down();
    });
    spawn_after(40ms, [&] {
        std::lock_guard l(m);
        order.push_back(1);
        done.count_down();
    });
    done.wait();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 120ms);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(ThreadPool, IdleThreadsAboveTheMinimumGo) {
    auto* pool = new ThreadPool(0, 8, 50ms);  // leaked: detached threads may still be leaving
    std::latch started(4), release(1);
    for (int i = 0; i < 4; ++i) {
        // Each job holds its thread until the release, so no thread is idle and four jobs need
        // exactly four threads.
        pool->submit([&] {
            started.count_down();
            release.wait();
        });
    }
    started.wait();
    EXPECT_EQ(pool->thread_count(), 4u);
    release.count_down();
    // Polls for up to 100 × 20 ms = 2 s, far beyond the 50 ms idle timeout.
    for (int i = 0; i < 100 && pool->thread_count() > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(pool->thread_count(), 0u);
}

}  // namespace
}  // namespace ovrin::runtime

namespace ovrin::runtime {
namespace {

TEST(Runtime, MoveOnlyTasksAreAccepted) {
    std::promise<int> got;
    auto value = std::make_unique<int>(5);
    // The unique_ptr capture makes the lambda non-copyable, which selects the overload that wraps
    // it in a shared_ptr.
    spawn([v = std::move(value), &got]() mutable { got.set_value(*v); });
    EXPECT_EQ(got.get_future().get(), 5);
}

}  // namespace
}  // namespace ovrin::runtime
