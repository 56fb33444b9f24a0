// Semantic versions (major.minor.patch[-pre-release][+build]) as the package information holds
// its version.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ovrin/result.h"

namespace ovrin::context {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, in order
    std::vector<std::string> build;        // build metadata identifiers, in order

    static Result<SemanticVersion> parse(std::string_view text);
    std::string to_string() const;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

}  // namespace ovrin::context
