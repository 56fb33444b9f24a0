/*
 * Carries an update from its first command to a running installer, with the download's state in an
 * UpdateSlot. Begin creates an empty file and records it with the calling page, each chunk is
 * decoded and appended, and install compares the file with the counted bytes before starting it.
 * All three refuse a caller that is not an own page, and the later two also refuse a page other
 * than the one that began. Slow or outside work, such as decoding, reporting and launching,
 * happens without the slot's lock.
 */
#include "main/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "main/base64_reader.h"
#include "main/caller_guard.h"
#include "main/child_process.h"
#include "main/installer_name.h"
#include "main/os_error.h"
#include "main/update_folder.h"
#include "main/utf8_text.h"

namespace ovrin::app {
namespace {

constexpr mode_t RUNNABLE = 0755;

// Paths are bytes; the page gets them as text.
nlohmann::ordered_json path_text(const std::string& path) {
    return utf8_lossy(path);
}

// Starts the installer the way its kind asks, output to the null device, not waited for.
Status launch(const std::string& path) {
    std::vector<std::string> argv;
    bool search_path = false;
    switch (installer_kind(path).value_or(InstallerKind::Deb)) {
        case InstallerKind::Exe:
        case InstallerKind::Msi:
            argv = {path, "/S", "/UPDATE", "/R"};
            break;
        case InstallerKind::AppImage:
            (void)::fchmodat(AT_FDCWD, path.c_str(), RUNNABLE, AT_SYMLINK_NOFOLLOW);
            // The file was created without execute permission, so it is added first. The result is
            // ignored: if it failed, the start below fails and reports that.
            argv = {path};
            break;
        case InstallerKind::Deb:
            argv = {"xdg-open", path};
            // "xdg-open" is a bare name and has to be looked up on PATH; the other kinds are
            // started by the file's own path.
            search_path = true;
            break;
    }
    auto started = start_detached_child(argv, {.search_path = search_path, .quiet = true});
    if (!started) return fail(started.error());
    return {};
}

// Another page's download is none of this caller's business: to it there is none.
bool belongs_to(const UpdateDownload& download, const UpdateCaller& caller) {
    return download.path && download.page == caller.page;
}

}  // namespace

Result<nlohmann::ordered_json> ovrin_update_begin(UpdateSlot& slot, const UpdateCaller& caller,
                                                  std::string filename,
                                                  std::optional<std::uint64_t> total) {
    if (!caller.own_page) return fail(UPDATE_NOT_OWN_PAGE);
    auto name = clean_installer_name(filename);
    if (!name) return fail(name.error());
    // Name and kind are checked before anything is created, so a refused name leaves no file
    // behind.
    if (!installer_kind(*name)) return fail("unsupported installer kind");
    auto path = create_installer_file(*name);
    if (!path) return fail(path.error());
    // Reached once the file exists, so a failure above leaves an earlier download's record as it
    // was. From here the new download replaces it.
    return slot.locked([&](UpdateDownload& download) -> Result<nlohmann::ordered_json> {
        download.path = *path;
        download.total = total.value_or(0);
        download.written = 0;
        download.page = caller.page;
        return path_text(*path);
    });
}

Result<nlohmann::ordered_json> append_update_chunk(
    UpdateSlot& slot, const UpdateCaller& caller, std::string_view data,
    const std::function<void(const UpdateProgress&)>& report) {
    if (!caller.own_page) return fail(UPDATE_NOT_OWN_PAGE);
    auto bytes = decode_base64_lenient(data);
    if (!bytes) return fail("bad base64");
    auto progress = slot.locked([&](UpdateDownload& download) -> Result<UpdateProgress> {
        if (!belongs_to(download, caller)) return fail("no download in progress");
        // A download may overrun its announced total by one chunk (install then answers "size
        // mismatch"), never more: the file stays within the total and one request body.
        if (download.total != 0 && download.written > download.total) return fail(CHUNK_PAST_TOTAL);
        if (auto appended = append_to_installer_file(*download.path, *bytes); !appended) {
            return fail(appended.error());
        }
        // Counted after the append succeeded. If a failed append left some bytes behind, the file
        // is longer than this count and install answers "incomplete download".
        download.written += bytes->size();
        return make_update_progress(download.written, download.total);
    });
    if (!progress) return fail(progress.error());
    // Called after the lock is released: the mutex is not recursive, so a report that used the
    // slot would otherwise deadlock, and one that threw would poison it.
    if (report) report(*progress);
    return nlohmann::ordered_json(progress->received);
}

Result<nlohmann::ordered_json> start_installer(UpdateSlot& slot, const UpdateCaller& caller,
                                               const std::function<void()>& launched) {
    if (!caller.own_page) return fail(UPDATE_NOT_OWN_PAGE);
    struct Snapshot {
        std::string path;
        std::uint64_t total, written;
    };
    // Copies what is needed so that the lock is not held while the installer starts. The slot
    // keeps its download, so install can be tried again after a failed start.
    auto copied = slot.locked([&caller](UpdateDownload& download) -> Result<Snapshot> {
        if (!belongs_to(download, caller)) return fail("no download in progress");
        return Snapshot{*download.path, download.total, download.written};
    });
    if (!copied) return fail(copied.error());
    const auto& [path, total, written] = *copied;

    // Only the regular file that the chunks went into: a link put in its place is not run.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        static_cast<std::uint64_t>(st.st_size) != written) {
        return fail("incomplete download");
    }
    // A total of 0 means that no size was announced, leaving just the comparison with the counted
    // bytes.
    if (total != 0 && total != written) return fail("size mismatch");

    if (auto started = launch(path); !started) {
        return fail("Failed to start installer: " + started.error());
    }
    // Runs after a successful start alone, as the callback may end the shell.
    if (launched) launched();
    return path_text(path);
}

}  // namespace ovrin::app
