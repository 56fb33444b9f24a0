/*
 * Checks which answer route_request gives for each kind of command, and which page context an
 * Origin header gives. The Routing fixture sets up an access table and a handler that behaves
 * according to the command's name. Its route method sends one command, waits, and checks that one
 * answer has come. The case tables then compare answers and refusals, and a counter shows whether
 * the handler was reached.
 */
#include "command_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "ovrin/runtime.h"
#include "shell_test_fixture.h"

namespace ovrin::shell {
namespace {

using testing::Answer;
using testing::ShellFixture;

class Routing : public ::testing::Test, public ShellFixture {
protected:
    void SetUp() override {
        auto table = std::make_shared<AccessTable>();
        AccessEntry local;
        // Only the window labelled "main" is admitted, so the refusal test can use any other
        // label.
        local.window_patterns = {LabelPattern::compile("main").value()};
        // Some of these commands do not exist, such as "plugin:tray|new". They are admitted on
        // purpose: otherwise the access check would refuse them before the "not found" answers
        // could be reached.
        for (const char* key : {"handled", "unhandled", "throws", "task", "task_throws", "plugin:app|version",
                                "plugin:app|name", "plugin:tray|new", "plugin:menu|new", "plugin:image|new",
                                "plugin:app|no_such", "plugin:event|emit"})
            table->allowed[key] = {local};
        app->context.access_table = table;
        app->handler = [this](Request& r) {
            ++handler_calls;
            if (r.command() == "handled") {
                r.resolve("done");
                return true;
            }
            if (r.command() == "throws") throw std::runtime_error("boom");
            if (r.command() == "task") {
                // The request moves into the task and is answered there; returning true says that
                // it has been taken over.
                runtime::spawn([req = std::move(r)]() mutable { req.resolve(7); });
                return true;
            }
            if (r.command() == "task_throws") {
                // The task owns the request when it throws, so the request is destroyed
                // unanswered. The answer expected for this case comes from that, not from the
                // catch in route_request.
                runtime::spawn([req = std::move(r)]() mutable { throw std::runtime_error("late"); });
                return true;
            }
            // Reached by "unhandled"; commands with the plugin prefix do not come to this handler.
            return false;
        };
    }

    Answer route(const std::string& command, std::string_view window = "main",
                 PageContext page = PageContext::local()) {
        // Answers add up over a test, so the count before the call tells which one is new. With
        // two answers held, the call waits for a third and fails if a fourth is there too.
        const auto before = answers.size();
        detail::route_request(*app, request(command), page, window);
        auto all = wait_for(before + 1);
        EXPECT_EQ(all.size(), before + 1) << command << ": exactly one answer";
        return all.back();
    }

    // Counts each entry into the handler, whether or not it then answers.
    std::atomic<int> handler_calls = 0;
};

TEST_F(Routing, AnswersByRoute) {
    struct Case {
        const char* command;
        bool ok;
        Json body;
    };
    // The three plugin failures differ: tray is not in the module list, menu and image are listed
    // without commands, and app lacks only the command. The event case gets as far as the command
    // itself, which then misses its argument because route loads none.
    const Case cases[] = {
        {"handled", true, "done"},
        {"unhandled", false, "command unhandled not found"},
        {"throws", false, "command throws failed: boom"},
        {"task", true, 7},
        {"task_throws", false, "command `task_throws` ended without an answer"},
        {"plugin:app|version", true, "1.2.3"},
        {"plugin:app|name", true, "Probe"},
        {"plugin:tray|new", false, "plugin tray not found"},
        {"plugin:menu|new", false, "plugin menu is not supported by this shell"},
        {"plugin:image|new", false, "plugin image is not supported by this shell"},
        {"plugin:app|no_such", false, "command no_such not found in plugin app"},
        {"plugin:event|emit", false, "invalid args `event` for command `plugin:event|emit`: missing required key"},
    };
    for (const auto& c : cases) {
        auto a = route(c.command);
        EXPECT_EQ(a.ok, c.ok) << c.command;
        EXPECT_EQ(a.body, c.body) << c.command;
    }
}

TEST_F(Routing, RefusedRequestsNeverReachAHandler) {
    struct Case {
        const char* command;
        const char* window;
        PageContext page;
    };
    // One condition fails in each case: the window, the page's origin, the table entry, and the
    // window again for a plugin command. The refusal has the same form for all of them, so it does
    // not tell which check failed.
    const Case cases[] = {
        {"handled", "ovrin-game", PageContext::local()},
        {"handled", "main", PageContext::remote("https://evil.example")},
        {"not_in_table", "main", PageContext::local()},
        {"plugin:tray|new", "stranger", PageContext::local()},
    };
    for (const auto& c : cases) {
        auto a = route(c.command, c.window, c.page);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.body, "Command " + std::string(c.command) + " not allowed by ACL");
    }
    EXPECT_EQ(handler_calls, 0);
}

TEST_F(Routing, NoTableRefusesEverything) {
    // SetUp admits "handled" for this window, so the refusal can come only from the missing table.
    app->context.access_table = nullptr;
    EXPECT_EQ(route("handled").body, "Command handled not allowed by ACL");
}

TEST(PageContextOf, OriginHeader) {
    EXPECT_EQ(detail::page_context_of("ovrin-asset://localhost")->kind, PageContext::Kind::Local);
    const auto remote = detail::page_context_of("https://play.ovrin.example");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->kind, PageContext::Kind::Remote);
    // The address is the origin as it was sent.
    EXPECT_EQ(remote->address, "https://play.ovrin.example");
    // Another host or a port on the asset scheme is no asset page.
    EXPECT_EQ(detail::page_context_of("ovrin-asset://elsewhere")->kind, PageContext::Kind::Remote);
    // No origin, or an opaque one, is refused rather than trusted.
    EXPECT_FALSE(detail::page_context_of(""));
    EXPECT_FALSE(detail::page_context_of("null"));
}

}  // namespace
}  // namespace ovrin::shell
