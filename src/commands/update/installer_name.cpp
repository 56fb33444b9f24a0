#include "commands/update/installer_name.h"

#include <array>
#include <utility>

namespace ovrin::app {
namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_ignoring_case(std::string_view s, std::string_view lower_suffix) {
    if (s.size() < lower_suffix.size()) return false;
    s.remove_prefix(s.size() - lower_suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (ascii_lower(s[i]) != lower_suffix[i]) return false;
    }
    return true;
}

}  // namespace

Result<std::string> clean_installer_name(std::string_view filename) {
    if (const auto slash = filename.find_last_of("/\\"); slash != std::string_view::npos) {
        filename.remove_prefix(slash + 1);
    }
    std::string name;
    for (const char c : filename) {
        if (is_name_char(c)) name.push_back(c);
    }
    const auto first = name.find_first_not_of('.');
    if (first == std::string::npos) return fail("bad installer name");
    name = name.substr(first, name.find_last_not_of('.') - first + 1);
    if (name.size() > LONGEST_INSTALLER_NAME) return fail("bad installer name");
    return name;
}

std::optional<InstallerKind> installer_kind(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> kinds{{
        {".exe", InstallerKind::Exe},
        {".msi", InstallerKind::Msi},
        {".appimage", InstallerKind::AppImage},
        {".deb", InstallerKind::Deb},
    }};
    for (const auto& [suffix, kind] : kinds) {
        if (ends_with_ignoring_case(name, suffix)) return kind;
    }
    return std::nullopt;
}

}  // namespace ovrin::app
