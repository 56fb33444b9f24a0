/*
 * Drives MainThread with the test's own thread as the main thread and std::async workers as the
 * callers. A worker's call queues its work and blocks, and the work runs only when the test thread
 * iterates the context, which pump_until does. Where a test waits on the future without pumping, a
 * ready result shows that the answer needed no turn of the loop. The last test takes the same
 * hand-off through Window and the application's own MainThread.
 */
#include "main_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "shell_test_fixture.h"

namespace ovrin::shell {
namespace {

using namespace std::chrono_literals;

// Iterates `context` on this thread until `future` is ready.
template <class T>
T pump_until(GMainContext* context, std::future<T>& future) {
    while (future.wait_for(0ms) != std::future_status::ready) g_main_context_iteration(context, FALSE);
    // The future has to come from std::launch::async: a deferred one never reports ready, and the
    // loop above would spin for good. get() also rethrows what the worker threw, and leaves the
    // future empty.
    return future.get();
}

class MainThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.reset(g_main_context_new());
        // MainThread records the constructing thread as its owner, so the thread that runs the
        // test body is the one allowed to run queued work.
        main = std::make_unique<detail::MainThread>(context.get());
    }
    void TearDown() override {
        main.reset();
        while (g_main_context_pending(context.get())) g_main_context_iteration(context.get(), FALSE);
        // Released last, because MainThread keeps only a plain pointer to the context.
        context.reset();
    }
    detail::MainContextPtr context;
    std::unique_ptr<detail::MainThread> main;
};

TEST_F(MainThreadTest, CallFromAnotherThreadRunsHereAndGivesTheResult) {
    const auto here = std::this_thread::get_id();
    auto future = std::async(std::launch::async, [&] {
        return main->call<std::thread::id>([] { return Result<std::thread::id>(std::this_thread::get_id()); });
    });
    // Without this pumping the worker would stay blocked, as nothing else iterates the context.
    auto result = pump_until(context.get(), future);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, here);
    // On the main thread itself the call runs at once.
    EXPECT_EQ(main->call<int>([] { return Result<int>(4); }).value(), 4);
}

TEST_F(MainThreadTest, ShutDownWakesAWaitingCallerAndRefusesLaterOnes) {
    auto waiting = std::async(std::launch::async, [&] { return main->call<int>([] { return Result<int>(1); }); });
    std::this_thread::sleep_for(50ms);  // the call is queued, the loop does not run it
    // Marks the waiting call as cancelled and wakes it, so run_and_wait returns false and
    // call_async turns that into LOOP_GONE. A worker slow enough to arrive after this line gets
    // the same error from the ended check.
    main->shut_down();
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(waiting.get().error(), detail::LOOP_GONE);

    const auto start = std::chrono::steady_clock::now();
    auto later = std::async(std::launch::async, [&] { return main->call<int>([] { return Result<int>(2); }); });
    ASSERT_EQ(later.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(later.get().ok());
    // The bound is tighter than the two-second wait above: a later call is turned away on entry
    // and does not queue anything.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    // The queued work never runs after the end.
    while (g_main_context_pending(context.get())) g_main_context_iteration(context.get(), FALSE);
}

TEST_F(MainThreadTest, AsyncCompletionIsWaitedFor) {
    auto future = std::async(std::launch::async, [&] {
        return main->call_async<int>([this](std::function<void(Result<int>)> done) {
            // Completes on a later turn of the loop, as a WebKit callback would.
            detail::invoke_once(context.get(), G_PRIORITY_DEFAULT, [done = std::move(done)] { done(9); });
        });
    });
    // Takes two pieces of queued work: the first runs the starter, which returns without a result,
    // and the second calls done(9) and releases the worker.
    EXPECT_EQ(pump_until(context.get(), future).value(), 9);
}

class WindowHandOff : public ::testing::Test, public testing::ShellFixture {};

TEST_F(WindowHandOff, OperationsOnAClosedWindowFailFastFromAnyThread) {
    auto state = std::make_shared<detail::WindowState>();
    state->label = "gone";
    state->app = app;
    Window window(state);
    // Closed between the caller's check and the main thread's turn: the main thread answers.
    auto future = std::async(std::launch::async, [&] { return window.set_title("x"); });
    // The worker's request is answered on the default context, so that is the one to pump here.
    auto status = pump_until(g_main_context_default(), future);
    EXPECT_EQ(status.error(), "window `gone` no longer exists");

    state->alive = false;
    auto from_worker = std::async(std::launch::async, [&] { return window.current_url(); });
    ASSERT_EQ(from_worker.wait_for(2s), std::future_status::ready);  // no main-thread turn needed
    EXPECT_EQ(from_worker.get().error(), "window `gone` no longer exists");

    app->main->shut_down();
    // Marked alive again so that the call gets past the closed-window answer and meets the ended
    // loop; otherwise the error would still be the window's.
    state->alive = true;
    auto after_loop = std::async(std::launch::async, [&] { return window.maximize(); });
    ASSERT_EQ(after_loop.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(after_loop.get().error(), detail::LOOP_GONE);
}

}  // namespace
}  // namespace ovrin::shell
