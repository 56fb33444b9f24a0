// Permission manifests: the shell's ten core manifests are its own data (core_manifests.cpp);
// the application adds its own manifest and resolves grants into an AccessTable.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ovrin::shell {

struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> scope_allowed;
    std::optional<std::vector<std::string>> scope_denied;
    std::optional<std::vector<std::string>> platforms;
    std::optional<std::uint64_t> version;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;  // references, resolved in the set's own manifest
};

struct Manifest {
    std::optional<PermissionSet> default_permission;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<std::string> global_scope_schema;
};

// Manifest key ("core", "core:app", ...) to manifest, ordered by key.
using PermissionCatalogue = std::map<std::string, Manifest>;

// The ten core manifests: "core" and one per core module (app, event, image, menu, path,
// resources, tray, webview, window).
const PermissionCatalogue& core_manifests();

}  // namespace ovrin::shell
