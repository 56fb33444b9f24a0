#include "signin/signin_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "stderr_capture.h"

namespace ovrin::app {
namespace {

// A job that throws answers "worker" and leaves no log line; every other answer passes as it is.
TEST(SigninJobRunner, ThrowingJobIsWorkerAndNothingIsLogged) {
    ovrin::testing::StderrCapture log;
    auto thrown = run_signin_job([]() -> Result<bool> { throw std::runtime_error("lost"); });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error(), "worker");
    EXPECT_EQ(log.text(), "");

    EXPECT_EQ(run_signin_job([] { return Result<bool>(true); }).value(), true);
    EXPECT_EQ(run_signin_job([]() -> Result<bool> { return fail("busy"); }).error(), "busy");
}

}  // namespace
}  // namespace ovrin::app
