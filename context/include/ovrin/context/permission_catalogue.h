// The permission catalogue: the application's own manifest beside the shell's core manifests,
// and the resolution of a grant (permission and set references) into command keys.
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/shell/manifest.h"

namespace ovrin::context {

inline constexpr std::string_view APP_MANIFEST_KEY = "__app-acl__";

// The names of the application's commands, each with an allow- and a deny- permission in its
// manifest. The program hands them over from its command registry.
using AppCommandNames = std::span<const std::string_view>;

// "allow-" / "deny-" and the command's name with dashes for underscores.
std::string allow_permission(std::string_view command);
std::string deny_permission(std::string_view command);

shell::Manifest app_manifest(AppCommandNames commands);
// "__app-acl__" (the manifest of `commands`) and the ten core manifests.
shell::PermissionCatalogue permission_catalogue(AppCommandNames commands);

// The command key of a command in a manifest: the bare name for the application's own
// commands, "plugin:<module>|<command>" for a core module's.
std::string command_key(std::string_view manifest_key, std::string_view command);

struct GrantedCommands {
    std::set<std::string, std::less<>> allowed;
    std::set<std::string, std::less<>> denied;
};

// Resolves references such as "allow-tts-speak" (in the application's manifest),
// "core:window:allow-title" or "core:default" (a set, followed through every manifest it
// names). An unknown manifest, permission or set, or a set that refers back to itself, fails.
Result<GrantedCommands> resolve_grant(const shell::PermissionCatalogue& catalogue,
                                      std::span<const std::string> references);

}  // namespace ovrin::context
