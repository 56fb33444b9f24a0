#include "main/updater.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "main/testing_scratch.h"
#include "main/update_commands.h"

namespace ovrin::app {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::ScopedEnv;
using test_support::ScratchFolder;
using test_support::wait_for_lines;
using test_support::write_file;
using test_support::write_script;

class Updater : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScopedEnv tmpdir{"TMPDIR", scratch.path().string()};
    UpdateSlot slot;
    std::vector<UpdateProgress> reports;
    int launches = 0;
    const UpdateCaller own{true, "https://play.ovrin.example"};

    std::string begin(const std::string& name, std::optional<std::uint64_t> total = {}) {
        auto path = ovrin_update_begin(slot, own, name, total);
        EXPECT_TRUE(path.ok()) << path.error();
        return path.ok() ? path->get<std::string>() : "";
    }
    Result<nlohmann::ordered_json> chunk(std::string_view data,
                                         const UpdateCaller* caller = nullptr) {
        return append_update_chunk(slot, caller ? *caller : own, data,
                                   [this](const UpdateProgress& p) { reports.push_back(p); });
    }
    Result<nlohmann::ordered_json> install(const UpdateCaller* caller = nullptr) {
        return start_installer(slot, caller ? *caller : own, [this] { ++launches; });
    }
};

std::string error_of(const Result<nlohmann::ordered_json>& r) {
    return r.ok() ? "ok: " + r->dump() : r.error();
}

TEST_F(Updater, BeginRefusesBadNamesAndKindsAndKeepsTheSlot) {
    const fs::path path = begin("Orbit.deb");
    EXPECT_EQ(error_of(ovrin_update_begin(slot, own, "()", 10)), "bad installer name");
    EXPECT_EQ(error_of(ovrin_update_begin(slot, own, std::string(129, 'a'), 10)),
              "bad installer name");
    EXPECT_EQ(error_of(ovrin_update_begin(slot, own, "..deb", 10)), "unsupported installer kind");
    EXPECT_EQ(error_of(ovrin_update_begin(slot, own, "x.rpm", 10)), "unsupported installer kind");
    ASSERT_TRUE(chunk("QUJD").ok());
    EXPECT_EQ(read_file(path), "ABC");
    EXPECT_EQ(reports.back().total, 0u);  // still the first download's total
}

TEST_F(Updater, ChunksAppendAndReportProgress) {
    const fs::path path = begin("../Orbit Pad (1).AppImage", 9);
    EXPECT_EQ(path, scratch / "ovrin-update" / "OrbitPad1.AppImage");

    EXPECT_EQ(chunk("QUJD")->get<std::uint64_t>(), 3u);
    EXPECT_EQ(chunk("")->get<std::uint64_t>(), 3u);  // counted and reported all the same
    EXPECT_EQ(error_of(chunk("REVG-")), "bad base64");
    EXPECT_EQ(chunk("RE VG\n")->get<std::uint64_t>(), 6u);

    EXPECT_EQ(read_file(path), "ABCDEF");
    ASSERT_EQ(reports.size(), 3u);  // none for the bad chunk
    const std::int32_t percents[] = {33, 33, 67};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].total, 9u);
        EXPECT_EQ(reports[i].percent, percents[i]) << i;
    }
    EXPECT_EQ(reports.back().received, 6u);
    EXPECT_EQ(error_of(install()), "size mismatch");  // 6 of 9
    EXPECT_EQ(launches, 0);
}

TEST_F(Updater, ADownloadOverrunsItsTotalByOneChunkAtMost) {
    const fs::path path = begin("x.deb", 3);
    ASSERT_TRUE(chunk("QUI=").ok());
    EXPECT_EQ(chunk("Q0Q=")->get<std::uint64_t>(), 4u);  // 4 of 3: taken, as before
    EXPECT_EQ(error_of(chunk("RQ==")), CHUNK_PAST_TOTAL);
    EXPECT_EQ(error_of(chunk("")), CHUNK_PAST_TOTAL);
    EXPECT_EQ(read_file(path), "ABCD");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports.back().percent, 100);
    EXPECT_EQ(error_of(install()), "size mismatch");
}

TEST_F(Updater, OnlyTheOwnPageFeedsTheInstallerAndOnlyTheOneThatBeganIt) {
    const fs::path path = begin("x.deb", 6);
    ASSERT_TRUE(chunk("QUJD").ok());
    const UpdateCaller foreign{false, own.page};
    EXPECT_EQ(error_of(ovrin_update_begin(slot, foreign, "x.deb", 0)),
              "update: not the application's own page");
    EXPECT_EQ(error_of(chunk("REVG", &foreign)), "update: not the application's own page");
    EXPECT_EQ(error_of(install(&foreign)), "update: not the application's own page");
    // Another own page (another port of the platform's host) does not share the download.
    const UpdateCaller other{true, "https://play.ovrin.example:8443"};
    EXPECT_EQ(error_of(chunk("REVG", &other)), "no download in progress");
    EXPECT_EQ(error_of(install(&other)), "no download in progress");
    EXPECT_EQ(read_file(path), "ABC");
    EXPECT_EQ(reports.size(), 1u);
    // It may begin one of its own, which the first page then cannot touch.
    ASSERT_TRUE(ovrin_update_begin(slot, other, "y.deb", 3).ok());
    EXPECT_EQ(error_of(chunk("REVG")), "no download in progress");
    EXPECT_EQ(chunk("REVG", &other)->get<std::uint64_t>(), 3u);
    EXPECT_EQ(launches, 0);
}

TEST_F(Updater, WithoutTotalEveryPercentIsMinusOne) {
    begin("x.deb");
    for (const char* data : {"QQ==", "QUJD", ""}) ASSERT_TRUE(chunk(data).ok());
    for (const auto& report : reports) EXPECT_EQ(report.percent, -1);
}

TEST_F(Updater, NothingBeforeBegin) {
    EXPECT_EQ(error_of(chunk("QUJD")), "no download in progress");
    EXPECT_EQ(error_of(install()), "no download in progress");
    EXPECT_TRUE(reports.empty());
}

TEST_F(Updater, SecondBeginStartsOver) {
    const fs::path path = begin("x.deb", 6);
    ASSERT_TRUE(chunk("QUJD").ok());
    EXPECT_EQ(begin("x.deb", 3), path);
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(chunk("REVG")->get<std::uint64_t>(), 3u);
    EXPECT_EQ(read_file(path), "DEF");
}

TEST_F(Updater, ChunkIntoAVanishedFileLeavesTheCountAsItWas) {
    const fs::path path = begin("x.deb");
    ASSERT_TRUE(chunk("QUJD").ok());
    fs::remove(path);
    EXPECT_EQ(error_of(chunk("REVG")), "No such file or directory");
    EXPECT_FALSE(fs::exists(path));
    write_file(path, "ABC");
    EXPECT_EQ(chunk("REVG")->get<std::uint64_t>(), 6u);
}

TEST_F(Updater, InstallChecksTheFileAgainstWhatWasWritten) {
    const fs::path path = begin("x.deb");
    EXPECT_EQ(error_of(install()), "incomplete download");  // nothing received yet
    ASSERT_TRUE(chunk("QUJD").ok());
    write_file(path, "ABCD");  // longer than what the chunks wrote
    EXPECT_EQ(error_of(install()), "incomplete download");
    fs::remove(path);
    EXPECT_EQ(error_of(install()), "incomplete download");
    fs::create_symlink(scratch / "elsewhere", path);
    write_file(scratch / "elsewhere", "ABC");
    EXPECT_EQ(error_of(install()), "incomplete download");
    EXPECT_EQ(launches, 0);
}

TEST_F(Updater, PoisonedSlotAnswersStatePoisoned) {
    begin("x.deb");
    auto failed = slot.locked([](UpdateDownload&) -> Status { throw std::runtime_error("boom"); });
    EXPECT_EQ(failed.error(), "state poisoned");
    EXPECT_EQ(error_of(ovrin_update_begin(slot, own, "x.deb", 0)), "state poisoned");
    EXPECT_EQ(error_of(chunk("QUJD")), "state poisoned");
    EXPECT_EQ(error_of(install()), "state poisoned");
}

// The installers: an .AppImage is made runnable and started itself, other kinds go to the
// desktop's opener; both are fakes here that leave a line in a marker file.
class Installing : public Updater {
protected:
    fs::path bin = scratch / "bin";
    fs::path marker = scratch / "marker";
    ScopedEnv path_env{"PATH", (scratch / "bin").string() + ":/usr/bin:/bin"};

    void SetUp() override { fs::create_directory(bin); }

    fs::path upload(const std::string& name, const std::string& script) {
        const fs::path path = begin(name);
        const std::string body = "#!/bin/sh\n" + script;
        const std::string b64 = test_support::base64_encode(body);
        EXPECT_TRUE(chunk(b64).ok());
        EXPECT_EQ(read_file(path), body);
        return path;
    }
};

TEST_F(Installing, AppImageIsMadeRunnableAndStarted) {
    const fs::path path =
        upload("Orbit.AppImage", "echo \"started $#\" >> '" + marker.string() + "'\n");
    auto answer = install();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->get<std::string>(), path.string());
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(wait_for_lines(marker, 1), "started 0\n");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0755));
}

TEST_F(Installing, DebGoesToTheDesktopOpener) {
    write_script(bin / "xdg-open", "echo \"$#:$1\" >> '" + marker.string() + "'\n");
    const fs::path path = upload("orbit_1.0.deb", "exit 0\n");
    ASSERT_TRUE(install().ok());
    EXPECT_EQ(wait_for_lines(marker, 1), "1:" + path.string() + "\n");
    EXPECT_EQ(launches, 1);
}

TEST_F(Installing, NotTheOwnPageStartsNothing) {
    upload("Orbit.AppImage", "echo started >> '" + marker.string() + "'\n");
    const UpdateCaller foreign{false, own.page};
    EXPECT_EQ(error_of(install(&foreign)), "update: not the application's own page");
    EXPECT_EQ(launches, 0);
    EXPECT_FALSE(fs::exists(marker));
}

// Where the installer's arguments and output go: it reports them in the marker file.
TEST_F(Installing, ExeAndMsiGetTheSilentUpdateArgumentsAndOutputGoesToTheNullDevice) {
    for (const char* name : {"Setup.exe", "orbit.MSI"}) {
        fs::remove(marker);
        const fs::path path = upload(
            name, "for a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + marker.string() +
                      "'\necho \" $(readlink /proc/$$/fd/1) $(readlink /proc/$$/fd/2)\" >> '" +
                      marker.string() + "'\necho noise; echo noise >&2\n");
        ::chmod(path.c_str(), 0755);  // the shell does not make these runnable itself
        ASSERT_TRUE(install().ok()) << name;
        EXPECT_EQ(wait_for_lines(marker, 1), "[/S][/UPDATE][/R] /dev/null /dev/null\n") << name;
    }
    EXPECT_EQ(launches, 2);
}

TEST_F(Installing, StartFailuresAreAnswered) {
    upload("setup.exe", "exit 0\n");  // downloaded files are not runnable
    EXPECT_EQ(error_of(install()), "Failed to start installer: Permission denied");
    upload("x.deb", "exit 0\n");  // and there is no opener on PATH
    ScopedEnv no_opener("PATH", bin.string());
    EXPECT_EQ(error_of(install()), "Failed to start installer: No such file or directory");
    EXPECT_EQ(launches, 0);
}

TEST(ExitAfterInstaller, EndsTheProcessAtOnceOnlyWhenTheLoopCannotBeAsked) {
    int ended_now = 0;
    end_for_installer([] { return Status{}; }, [&] { ++ended_now; });
    EXPECT_EQ(ended_now, 0);
    end_for_installer([] { return Status(fail("the event loop has ended")); },
                      [&] { ++ended_now; });
    EXPECT_EQ(ended_now, 1);
}

}  // namespace
}  // namespace ovrin::app
