/*
 * Checks how the OVRIN_SHARED_SIGNIN switch is read and which defaults a context made for a folder
 * carries.
 */
#include "ovrin/signin/context.h"

#include <gtest/gtest.h>

#include "device_lock.h"
#include "temp_folder.h"

namespace ovrin::signin {
namespace {

using ovrin::testing::ScopedEnv;

// Trimming covers Unicode space, so a "0" between U+2003 and U+00A0 still turns it off, while "00"
// and "0 0" do not.
TEST(SharedSigninEnabled, OnlyATrimmedZeroTurnsItOff) {
    struct Case {
        std::optional<std::string> value;
        bool on;
    } cases[] = {
        {std::nullopt, true}, {"0", false},     {" 0\t\n", false}, {"\xE2\x80\x83" "0\xC2\xA0", false},
        {"00", true},         {"false", true},  {"off", true},     {"", true},
        {"1", true},          {"0 0", true},    {"\xff" "0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        // The rows change the variable within one process, so a value cached by the first call
        // would fail later rows.
        ScopedEnv env{{"OVRIN_SHARED_SIGNIN", c.value}};
        EXPECT_EQ(shared_signin_enabled(), c.on);
    }
}

TEST(SigninContext, MadeFreshForTheGivenFolder) {
    auto context = make_signin_context("/some/dir");
    EXPECT_EQ(context.dir, "/some/dir");
    EXPECT_EQ(context.identity.account, "shared");
    EXPECT_EQ(context.lock_timeout, DEVICE_LOCK_TIMEOUT);
    EXPECT_EQ(context.client.base_url, settings::SIGNIN_BASE_URL);
}

}  // namespace
}  // namespace ovrin::signin
