// The update folder "ovrin-update" in the system's temporary folder, and the installer files
// in it. The folder is the user's own and writable by nobody else, so that no other account
// can plant or swap the program that the shell later starts.
#pragma once

#include <string>
#include <string_view>

#include "ovrin/result.h"

namespace ovrin::app {

inline constexpr std::string_view UPDATE_FOLDER_NAME = "ovrin-update";

// Creates the installer file `name` in the update folder, or empties it, and answers its path.
// The folder is made owner-only (missing parents too) when absent; an existing one is refused
// with the permission-denied error unless it is a real folder (not a symbolic link) owned by
// this user and not writable by group or others. A symbolic link in the file's place is not
// followed.
Result<std::string> create_installer_file(std::string_view name);

// Appends `bytes` to an existing installer file, not following a symbolic link in its place.
Status append_to_installer_file(const std::string& path, std::string_view bytes);

}  // namespace ovrin::app
