/*
 * Checks folder creation, the ownership and write-permission tests, and path joining. The folder
 * tests work on real entries in a fresh folder under /tmp, which the fixture makes before each
 * test and removes afterwards with its contents. Entries are examined with lstat, so a link is
 * judged as a link and not as its target.
 */
#include "ovrin/owner_only_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ovrin/file_path.h"

namespace ovrin {
namespace {

class OwnerOnlyFolder : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override {
        // mkdtemp fills in the X's in place, so this must be a writable array, and root is taken
        // from it afterwards.
        char pattern[] = "/tmp/ovrin-base-test.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // Gives 0 when the path is missing, so a folder that was never made fails the mode comparison.
    static mode_t mode_of(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(OwnerOnlyFolder, MakesEachMissingFolderWithTheModeAndLeavesTheRest) {
    ::chmod(root.c_str(), 0755);
    const std::string leaf = root + "/a/b/c";
    // An error_code converts to true when it holds an error, so EXPECT_FALSE means success.
    EXPECT_FALSE(make_folders(leaf, 0700));
    EXPECT_EQ(mode_of(root), 0755u);  // it was there already
    for (const std::string& made : {root + "/a", root + "/a/b", leaf})
        EXPECT_EQ(mode_of(made), 0700u) << made;
    EXPECT_FALSE(make_folders(leaf + "/", 0700));  // all there: nothing to do
}

TEST_F(OwnerOnlyFolder, AFileInTheWayIsTheErrorOfTheFolderBelowIt) {
    std::ofstream(root + "/file") << "x";
    // mkdir on the file itself gives EEXIST, which is passed over; the step below it then gives
    // ENOTDIR.
    EXPECT_EQ(make_folders(root + "/file/below", 0700), std::errc::not_a_directory);
    EXPECT_EQ(make_folders("", 0700), std::errc::no_such_file_or_directory);
}

TEST_F(OwnerOnlyFolder, OnlyARealFolderOfThisUserThatNobodyElseMayWrite) {
    struct stat st;
    auto stat_of = [&](const std::string& path) {
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st;
    };
    ::chmod(root.c_str(), 0755);
    EXPECT_TRUE(is_owner_only_folder(stat_of(root)));
    // Group write, other write, and a sticky folder like /tmp: the sticky bit does not make up for
    // the write bits.
    for (mode_t mode : {0775, 0757, 01777}) {
        ::chmod(root.c_str(), mode);
        EXPECT_FALSE(is_owner_only_folder(stat_of(root))) << std::oct << mode;
        EXPECT_TRUE(others_may_write(stat_of(root)));
    }
    ::chmod(root.c_str(), 0700);
    ::symlink(root.c_str(), (root + "/link").c_str());
    EXPECT_FALSE(is_owner_only_folder(stat_of(root + "/link")));  // a link, not a folder
    std::ofstream(root + "/file") << "x";
    ::chmod((root + "/file").c_str(), 0600);
    EXPECT_FALSE(is_owner_only_folder(stat_of(root + "/file")));  // a file, not a folder
    // Changing the uid in a copy needs no root rights. The folder is at 0700 here, so the owner
    // alone decides the result.
    struct stat foreign = stat_of(root);
    foreign.st_uid = ::geteuid() + 1;
    EXPECT_FALSE(is_owned_by_this_user(foreign));
    EXPECT_FALSE(is_owner_only_folder(foreign));
}

TEST(JoinPath, OneSlashBetween) {
    EXPECT_EQ(join_path("/tmp", "x"), "/tmp/x");
    EXPECT_EQ(join_path("/tmp/", "x"), "/tmp/x");
    EXPECT_EQ(join_path("/", "x"), "/x");
}

}  // namespace
}  // namespace ovrin
