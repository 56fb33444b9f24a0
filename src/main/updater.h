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

// Cleans the name, checks its kind, creates (or empties) the file in the update folder and
// starts the slot over on it. Answers the file's path.
Result<nlohmann::ordered_json> ovrin_update_begin(UpdateSlot& slot, std::string filename,
                                                  std::optional<std::uint64_t> total);

// Decodes `data`, appends it to the download and hands the progress to `report` (after the
// slot's lock is released). Answers the bytes written so far.
Result<nlohmann::ordered_json> append_update_chunk(
    UpdateSlot& slot, std::string_view data,
    const std::function<void(const UpdateProgress&)>& report);

// Checks that the download is complete and starts it as its kind asks; `own_page` tells
// whether the caller is the application's own page, the only one that may run code it
// downloaded. `launched` runs once the installer is started. Answers the file's path.
Result<nlohmann::ordered_json> start_installer(UpdateSlot& slot, bool own_page,
                                               const std::function<void()>& launched);

}  // namespace ovrin::app
