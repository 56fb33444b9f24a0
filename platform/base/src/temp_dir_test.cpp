/*
 * Runs system_temp_dir through a table of TMPDIR states, then restores the value found at the
 * start, because the environment is shared by the whole process.
 */
#include "ovrin/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ovrin {
namespace {

TEST(SystemTempDir, TmpdirWhenSetAndNotEmpty) {
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv and unsetenv may invalidate the pointer from getenv; nullopt keeps
    // unset apart from empty.
    const std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case {
        std::optional<std::string> tmpdir;
        std::string expected;
    } cases[] = {
        {std::nullopt, "/tmp"},
        {"", "/tmp"},
        {"/var/t", "/var/t"},
        {" ", " "},  // only the empty text counts as unset
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
        if (c.tmpdir) {
            setenv("TMPDIR", c.tmpdir->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        EXPECT_EQ(system_temp_dir(), c.expected);
    }
    if (old) {
        setenv("TMPDIR", old->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

}  // namespace
}  // namespace ovrin
