// POSIX path arithmetic on text; nothing here touches the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::shell::detail {

// Collapses "//", "." and ".."; "" becomes "."; a trailing "/" is kept; ".." never climbs
// above "/" of an absolute path.
std::string normalize_path(std::string_view path);
// Joins the non-empty parts with "/" and normalizes; no parts gives ".".
std::string join_paths(const std::vector<std::string>& parts);
// Resolves right to left until a part is absolute, from `cwd` when none is.
std::string resolve_paths(const std::string& cwd, const std::vector<std::string>& parts);
std::string dirname_of(std::string_view path);
std::string basename_of(std::string_view path, std::string_view ext = "");
// The extension of the last component without its dot; nothing when it has none.
std::optional<std::string> extension_of(std::string_view path);

}  // namespace ovrin::shell::detail
