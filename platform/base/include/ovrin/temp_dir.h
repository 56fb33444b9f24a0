// The system's temporary folder, by one rule for the whole program.
#pragma once

#include <cstdlib>
#include <string>

namespace ovrin {

// TMPDIR when it is set and not empty, else "/tmp". An empty TMPDIR reads as unset, as the C
// library's own temporary-file functions read it, so that no folder ends up at the root.
// Read afresh at every call.
inline std::string system_temp_dir() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

}  // namespace ovrin
