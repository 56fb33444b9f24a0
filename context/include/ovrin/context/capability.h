// The application's one capability as declared data, and its resolution into the access
// table that the shell checks every command request against.
#pragma once

#include <string>
#include <vector>

#include "ovrin/context/permission_catalogue.h"
#include "ovrin/result.h"
#include "ovrin/shell/access.h"
#include "ovrin/shell/manifest.h"

namespace ovrin::context {

struct Capability {
    std::vector<std::string> windows;   // label patterns
    std::vector<std::string> webviews;  // label patterns
    bool local = false;                 // admits the shell's own asset pages
    std::vector<std::string> remote_urls;
    std::vector<std::string> permissions;  // references into the catalogue
};

// Grants the allow- permission of each of `commands`, and the core default set.
Capability app_capability(AppCommandNames commands);

// One entry per admitted page context (Local first, then each remote pattern in order) for
// every granted command key. Patterns are compiled once here and shared by the entries.
Result<shell::AccessTable> resolve_access_table(const Capability& capability,
                                                const shell::PermissionCatalogue& catalogue);

}  // namespace ovrin::context
