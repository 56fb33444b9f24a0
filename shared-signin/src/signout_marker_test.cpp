/*
 * Exercises the marker's parser, reader and writer on real files in temporary folders. One table
 * drives both the parser and the reader. The write test then makes successive writes to one
 * folder, and the last test checks that neither a link's target nor a marker in another user's
 * folder is read or changed.
 */
#include "signout_marker.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "record.h"
#include "temp_folder.h"

namespace ovrin::signin {
namespace {

using ovrin::testing::read_text;
using ovrin::testing::TempFolder;
using ovrin::testing::write_text;

TEST(SignoutMarker, ReadsOnlyASignedDecimal) {
    struct Case {
        std::string text;
        std::int64_t value;
    } cases[] = {
        {"", 0},
        {"12a", 0},
        {"+", 0},
        {"-", 0},
        {"+-5", 0},
        {"4 2", 0},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"0x10", 0},
        {"\xff" "42", 0},
        {" 42\n", 42},
        {"+7", 7},
        {"-5", -5},
        {"\t\r\n 1700000000000 \xE2\x80\x83", 1700000000000},  // Unicode space trimmed too
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row holds a valid zero, so an expected 0 means that the parser refused the text.
        EXPECT_EQ(parse_signed_out_at(c.text).value_or(0), c.value);
        write_text(temp / "signed-out-at", c.text);
        EXPECT_EQ(read_signed_out_at(temp.path()), c.value);
    }
    EXPECT_EQ(read_signed_out_at(temp / "missing"), 0);
}

TEST(SignoutMarker, WriteMovesOnPastTheClockAndThePreviousValue) {
    TempFolder temp;
    std::string dir = temp / "new/shared";
    write_signed_out_at(dir);  // makes the folder
    // The first write had to make the folder. Its file is removed so that the next write creates
    // it again under a cleared umask, where the full 0666 mode shows.
    std::filesystem::remove(dir + "/signed-out-at");
    mode_t old_mask = umask(0);
    write_signed_out_at(dir);
    umask(old_mask);
    std::string text = read_text(dir + "/signed-out-at");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::int64_t first = read_signed_out_at(dir);
    EXPECT_LE(first, now_ms());
    EXPECT_GT(first, now_ms() - 5000);
    struct stat st;
    ASSERT_EQ(stat((dir + "/signed-out-at").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);

    write_signed_out_at(dir);
    // Holds even when both writes fall in the same millisecond, because the stored value plus one
    // is the floor.
    EXPECT_GT(read_signed_out_at(dir), first);

    // A marker ahead of the clock is followed by that value plus one.
    std::int64_t ahead = now_ms() + 3'600'000;
    write_text(dir + "/signed-out-at", std::to_string(ahead) + "\n");
    write_signed_out_at(dir);
    EXPECT_EQ(read_text(dir + "/signed-out-at"), std::to_string(ahead + 1) + "\n");
    write_signed_out_at(dir);
    EXPECT_EQ(read_signed_out_at(dir), ahead + 2);

    // A longer old text is cut, not overwritten in place.
    write_text(dir + "/signed-out-at", "1 and a long tail of garbage that is longer than a number\n");
    // The old text does not parse, so it counts as 0 and the clock's value is written. Without
    // truncation the old tail would remain after the new line and the result would not parse.
    write_signed_out_at(dir);
    EXPECT_EQ(parse_signed_out_at(read_text(dir + "/signed-out-at")).has_value(), true);
}

TEST(SignoutMarker, LinksAndPlantedFoldersAreNotUsed) {
    TempFolder temp;
    std::string target = temp / "target";
    write_text(target, "99\n");
    std::filesystem::create_directory(temp / "own");
    std::filesystem::create_symlink(target, temp / "own/signed-out-at");
    EXPECT_EQ(read_signed_out_at(temp / "own"), 0);
    write_signed_out_at(temp / "own");
    // A write that followed the link would have replaced the 99 with a time.
    EXPECT_EQ(read_text(target), "99\n");

    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    std::string shared = temp / "tmp";
    std::filesystem::create_directory(shared);
    // World-writable with the sticky bit, like /tmp, so the foreign folder sits where another user
    // could have made it.
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    std::string foreign = shared + "/foreign";
    std::filesystem::create_directory(foreign);
    write_text(foreign + "/signed-out-at", "99\n");
    ASSERT_EQ(chown(foreign.c_str(), 4242, 4242), 0);
    EXPECT_EQ(read_signed_out_at(foreign), 0);
    write_signed_out_at(foreign);
    EXPECT_EQ(read_text(foreign + "/signed-out-at"), "99\n");
}

}  // namespace
}  // namespace ovrin::signin
