#include "shared_folder.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace ovrin::signin {
namespace {

using ovrin::testing::ScopedEnv;
using std::nullopt;

TEST(SharedSigninDir, ChosenFromTheEnvironment) {
    struct Case {
        std::optional<std::string> own, runtime, tmpdir, home;
        std::string expected;
    } cases[] = {
        {"/x/mine", "/run/user/1000", nullopt, "/home/user", "/x/mine"},
        {"", "/run/user/1000", nullopt, "/home/user", "/run/user/1000/ovrin-signin-09ba673d"},
        {nullopt, "/run/user/1000", "/var/t", "/home/user", "/run/user/1000/ovrin-signin-09ba673d"},
        {nullopt, "/run/user/1000/", nullopt, "/home/user", "/run/user/1000/ovrin-signin-09ba673d"},
        {nullopt, "/run/user/1000", nullopt, nullopt, "/run/user/1000/ovrin-signin-84222325"},
        {nullopt, "/run/user/1000", nullopt, "", "/run/user/1000/ovrin-signin-84222325"},
        {nullopt, "/run/user/1000", nullopt, "/home/\xff", "/run/user/1000/ovrin-signin-84222325"},
        {nullopt, nullopt, "/var/t", "/home/user", "/var/t/ovrin-signin-09ba673d"},
        {nullopt, "", "/var/t", "/home/user", "/var/t/ovrin-signin-09ba673d"},
        {nullopt, nullopt, nullopt, "/home/user", "/tmp/ovrin-signin-09ba673d"},
        {nullopt, "", "", "/home/user", "/tmp/ovrin-signin-09ba673d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedEnv env{{"OVRIN_SIGNIN_DIR", c.own}, {"XDG_RUNTIME_DIR", c.runtime},
                      {"TMPDIR", c.tmpdir}, {"HOME", c.home}};
        EXPECT_EQ(shared_signin_dir(), c.expected);
    }
}

TEST(SharedSigninDir, HashIsLowHalfOfFnv1a64) {
    EXPECT_EQ(home_hash(""), 0x84222325u);
    EXPECT_EQ(home_hash("/home/user"), 0x09ba673du);
    // FNV-1a 64 of "a" is 0xaf63dc4c8601ec8c.
    EXPECT_EQ(home_hash("a"), 0x8601ec8cu);
}

}  // namespace
}  // namespace ovrin::signin
