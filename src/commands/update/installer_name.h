// The installer file's name as the page gives it, cleaned to a bare file name, and its kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ovrin/result.h"

namespace ovrin::app {

inline constexpr std::size_t LONGEST_INSTALLER_NAME = 128;

enum class InstallerKind { Exe, Msi, AppImage, Deb };

// The last path component (after "/" or "\"), reduced to ASCII letters, digits, "-", "." and
// "_", without dots at either end. Fails with "bad installer name" when empty or too long.
Result<std::string> clean_installer_name(std::string_view filename);

// The kind from the name's ending, ASCII letters compared without case.
std::optional<InstallerKind> installer_kind(std::string_view name);

}  // namespace ovrin::app
