#include "commands/signin/signin_commands.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "stderr_capture.h"

namespace ovrin::app {
namespace {

// A job that throws answers "worker" and leaves no log line; every other answer passes as it is.
TEST(SigninJobRunner, ThrowingJobIsWorkerAndNothingIsLogged) {
    using signin::SigninError;
    ovrin::testing::StderrCapture log;
    auto thrown = run_signin_job([]() -> Result<bool, SigninError> { throw std::runtime_error("lost"); });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(signin::outcome_text(thrown.error()), "worker");
    EXPECT_EQ(log.text(), "");

    EXPECT_EQ(run_signin_job([] { return Result<bool, SigninError>(true); }).value(), true);
    auto busy = run_signin_job([]() -> Result<bool, SigninError> { return fail(SigninError::Busy); });
    EXPECT_EQ(busy.error(), SigninError::Busy);
}

}  // namespace
}  // namespace ovrin::app
