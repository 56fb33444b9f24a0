// The self-updater: the page hands over an installer in base64 chunks, then asks for it to be
// started. These are the commands' bodies; update_commands.h ties them to the window shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/update_progress.h"
#include "main/update_slot.h"
#include "ovrin/result.h"

namespace ovrin::app {

inline constexpr std::chrono::milliseconds EXIT_AFTER_INSTALLER_DELAY{900};

inline constexpr const char* CHUNK_PAST_TOTAL = "chunk past the announced total";

// Who calls an update command. The installer is code that a page downloaded and the shell
// runs, so only the application's own page may feed or start it (`own_page`), and a download
// goes on only for the page that began it (`page`, the sending page's origin): no other page
// can swap or extend the file that the own page then installs.
struct UpdateCaller {
    bool own_page = false;
    std::string page;
};

// Cleans the name, checks its kind, creates (or empties) the file in the update folder and
// starts the slot over on it, for the calling page. Answers the file's path.
Result<nlohmann::ordered_json> ovrin_update_begin(UpdateSlot& slot, const UpdateCaller& caller,
                                                  std::string filename,
                                                  std::optional<std::uint64_t> total);

// Decodes `data`, appends it to the caller's download and hands the progress to `report`
// (after the slot's lock is released). A chunk that would take the file past a non-zero
// announced total is refused whole. Answers the bytes written so far.
Result<nlohmann::ordered_json> append_update_chunk(
    UpdateSlot& slot, const UpdateCaller& caller, std::string_view data,
    const std::function<void(const UpdateProgress&)>& report);

// Checks that the caller's download is complete and starts it as its kind asks. `launched`
// runs once the installer is started. Answers the file's path.
Result<nlohmann::ordered_json> start_installer(UpdateSlot& slot, const UpdateCaller& caller,
                                               const std::function<void()>& launched);

}  // namespace ovrin::app
