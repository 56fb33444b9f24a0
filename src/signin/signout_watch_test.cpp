// The watcher's check against a stand-in window, and the thread it runs on.
#include "signin/signout_watch.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <future>
#include <vector>

#include "stderr_capture.h"
#include "temp_folder.h"

namespace ovrin::app {
namespace {

using namespace std::chrono_literals;
using ovrin::testing::ScopedEnv;
using ovrin::testing::StderrCapture;
using ovrin::testing::TempFolder;

const std::string RETURN_ADDRESS = "https://play.ovrin.example/app/orbit-pad?start=arg";
const std::string ELSEWHERE =
    "[ovrin-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n";

// What the check asks of window `main`, answered as each case needs; it records the calls.
struct StandInWindow {
    bool clears = true;
    bool navigates = true;
    bool answers = true;
    std::vector<std::string> calls;

    Status clear_all_browsing_data() {
        calls.push_back("clear");
        return clears ? Status{} : fail("no web view");
    }
    Status navigate(const url::Url& address) {
        calls.push_back("navigate " + address.href());
        return navigates ? Status{} : fail("navigation failed");
    }
    Result<url::Url> current_url() {
        calls.push_back("current");
        if (!answers) return fail("the window is gone");
        return *url::Url::parse(RETURN_ADDRESS);
    }
};

class SignoutCheck : public ::testing::Test {
protected:
    void write_marker(std::int64_t value) {
        std::filesystem::create_directories(folder.path());
        ovrin::testing::write_text(folder / "signed-out-at", std::to_string(value) + "\n");
    }

    TempFolder folder;
    ScopedEnv env{{"OVRIN_SIGNIN_DIR", folder.path()}};
};

TEST_F(SignoutCheck, ActsOnANewerMarkerAndAnswersByTheNavigationOrTheProbe) {
    const std::string unparsable = "not an address";
    struct Case {
        const char* name;
        bool newer;
        std::string address;
        bool clears, navigates, answers;
        std::vector<std::string> calls;
        bool goes_on;
    } cases[] = {
        {"same marker, window answers", false, RETURN_ADDRESS, true, true, true, {"current"}, true},
        {"same marker, window gone", false, RETURN_ADDRESS, true, true, false, {"current"}, false},
        {"newer marker", true, RETURN_ADDRESS, true, true, true, {"clear", "navigate " + RETURN_ADDRESS}, true},
        {"clearing fails, the navigation follows", true, RETURN_ADDRESS, false, true, true,
         {"clear", "navigate " + RETURN_ADDRESS}, true},
        {"navigation fails", true, RETURN_ADDRESS, true, false, true, {"clear", "navigate " + RETURN_ADDRESS}, false},
        {"address does not parse, window answers", true, unparsable, true, true, true, {"clear", "current"}, true},
        {"address does not parse, window gone", true, unparsable, true, true, false, {"clear", "current"}, false},
    };
    std::int64_t marker = 1000;
    write_marker(marker);
    last_signed_out_at.store(marker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.newer) write_marker(++marker);
        StandInWindow window{c.clears, c.navigates, c.answers, {}};
        StderrCapture log;
        EXPECT_EQ(check_signed_out_elsewhere(window, c.address), c.goes_on);
        EXPECT_EQ(window.calls, c.calls);
        EXPECT_EQ(log.text(), c.newer ? ELSEWHERE : "");
        EXPECT_EQ(last_signed_out_at.load(), marker) << "the marker is taken into account once";
    }
}

// A navigation that fails ends the watcher after its first check; the marker stays taken.
TEST_F(SignoutCheck, FailedNavigationEndsTheWatcher) {
    last_signed_out_at.store(0);
    write_marker(5000);
    // Were the watcher to go on, its next probe would find the window gone and end it there.
    StandInWindow failing{true, false, false, {}};
    auto ended = std::async(std::launch::async, [&] { signout_watch_loop<StandInWindow&>(failing, RETURN_ADDRESS); });
    ASSERT_EQ(ended.wait_for(SIGNOUT_POLL_INTERVAL + 2s), std::future_status::ready);
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"clear", "navigate " + RETURN_ADDRESS}));
    EXPECT_EQ(last_signed_out_at.load(), 5000);
}

// Run before any other thread of the test has ended: glibc hands a new thread the cached
// stack of an ended one when that is large enough, whatever size was asked.
TEST(WatcherThread, RunsDetachedOnA2MiBStack) {
    std::promise<std::pair<std::size_t, int>> seen;
    ASSERT_TRUE(spawn_detached_thread(SIGNOUT_WATCH_STACK_SIZE, [&seen] {
        pthread_attr_t attributes;
        std::size_t stack = 0;
        int detach = -1;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack);
            pthread_attr_getdetachstate(&attributes, &detach);
            pthread_attr_destroy(&attributes);
        }
        seen.set_value({stack, detach});
    }));
    auto [stack, detach] = seen.get_future().get();
    EXPECT_EQ(stack, 2u * 1024 * 1024);
    EXPECT_EQ(detach, PTHREAD_CREATE_DETACHED);

    // A size the system refuses: no thread, and the caller is told.
    EXPECT_FALSE(spawn_detached_thread(1, [] { ADD_FAILURE() << "ran"; }));
}

}  // namespace
}  // namespace ovrin::app
