/*
 * Runs the update folder code on real files, with TMPDIR pointing into a scratch folder so that
 * the update folder is made there. The tests cover creating and reusing the folder, refusing one
 * that others control, and not following a link in the file's place. Refusals are compared by the
 * system's error text, and files that must stay untouched are checked afterwards.
 */
#include "main/update_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "main/testing_scratch.h"

namespace ovrin::app {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::ScratchFolder;
using test_support::write_file;

mode_t mode_of(const fs::path& path) {
    // lstat describes a link itself rather than its target. The mask keeps the permission bits
    // together with set-user-ID, set-group-ID and sticky, so a stray one would fail the
    // comparison.
    struct stat st;
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class UpdateFolder : public ::testing::Test {
protected:
    ScratchFolder scratch;
    // Initialized after `scratch`, whose path it uses; the code under test then finds its
    // temporary folder there.
    ScopedEnv tmpdir{"TMPDIR", scratch.path().string()};
    fs::path folder = scratch / "ovrin-update";
};

TEST_F(UpdateFolder, CreatesOwnerOnlyFolderWithMissingParentsAndEmptyFile) {
    const fs::path deeper = scratch / "a" / "b";
    // Replaces the fixture's TMPDIR with a path of which neither "a" nor "b" exists yet.
    ScopedEnv nested("TMPDIR", deeper.string());
    // A fixed umask makes the file's mode predictable: 0666 less 022 is 0644. The folder's 0700
    // has no group or other bits for it to remove.
    const mode_t old_mask = ::umask(022);
    auto path = create_installer_file("Orbit.deb");
    ::umask(old_mask);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, (deeper / "ovrin-update" / "Orbit.deb").string());
    EXPECT_EQ(mode_of(deeper / "ovrin-update"), 0700u);
    EXPECT_EQ(mode_of(*path), 0644u);
    EXPECT_EQ(fs::file_size(*path), 0u);
}

TEST_F(UpdateFolder, ReusesOwnFolderAndEmptiesAnExistingFile) {
    fs::create_directory(folder);
    // create_directory leaves the mode to the umask, and under 002 the folder would be
    // group-writable and refused.
    fs::permissions(folder, fs::perms::owner_all);
    write_file(folder / "x.deb", "old bytes");
    auto path = create_installer_file("x.deb");
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(read_file(*path), "");
}

// Each attack leaves a folder of that name that the shell must not use, and a file that
// must stay untouched.
TEST_F(UpdateFolder, RefusesFoldersOthersCouldChange) {
    const fs::path elsewhere = scratch / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);

    struct Attack {
        const char* name;
        std::function<void()> plant;
    };
    const Attack attacks[] = {
        {"group-writable",
         [&] {
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0770);
         }},
        {"world-writable",
         [&] {
             // The sticky bit does not help: write permission for others is enough for a refusal.
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 01777);
         }},
        {"symbolic link to an own folder",
         [&] { fs::create_directory_symlink(elsewhere, folder); }},
        {"dangling symbolic link", [&] { fs::create_directory_symlink(scratch / "none", folder); }},
        {"a plain file", [&] { write_file(folder, "not a folder"); }},
    };
    for (const auto& attack : attacks) {
        attack.plant();
        auto path = create_installer_file("x.deb");
        ASSERT_FALSE(path.ok()) << attack.name;
        EXPECT_EQ(path.error(), "Permission denied") << attack.name;
        EXPECT_FALSE(fs::exists(elsewhere / "x.deb")) << attack.name;
        // mkdir reports a dangling link as existing and does not make its target, so the target
        // must still be missing.
        EXPECT_FALSE(fs::exists(scratch / "none")) << attack.name;
        // Clears the name for the next case; for a link, this removes the link and not the folder
        // behind it.
        fs::remove_all(folder);
    }
}

TEST_F(UpdateFolder, RefusesAnotherUsersFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    fs::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    // Root could open the folder whatever its mode, and 0700 passes the mode check, so it is the
    // foreign owner that causes the refusal.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    auto path = create_installer_file("x.deb");
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), "Permission denied");
    EXPECT_FALSE(fs::exists(folder / "x.deb"));
}

TEST_F(UpdateFolder, NeverWritesThroughALinkInTheFilesPlace) {
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    const fs::path precious = scratch / "precious";
    write_file(precious, "keep me");
    fs::create_symlink(precious, folder / "x.deb");

    auto path = create_installer_file("x.deb");
    ASSERT_FALSE(path.ok());
    // Here the folder passes and opening the file itself fails, so the system's own error for a
    // link comes through instead of "Permission denied".
    EXPECT_EQ(path.error(), "Too many levels of symbolic links");

    auto appended = append_to_installer_file((folder / "x.deb").string(), "more");
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error(), "Too many levels of symbolic links");
    EXPECT_EQ(read_file(precious), "keep me");
}

TEST_F(UpdateFolder, AppendNeverCreatesTheFile) {
    auto appended = append_to_installer_file((folder / "gone.deb").string(), "bytes");
    ASSERT_FALSE(appended.ok());
    EXPECT_EQ(appended.error(), "No such file or directory");
    EXPECT_FALSE(fs::exists(folder / "gone.deb"));
}

}  // namespace
}  // namespace ovrin::app
