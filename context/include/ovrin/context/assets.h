// The embedded asset table: the frontend folder's files, each stored as one brotli stream in
// constant data and decompressed anew at every lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovrin::context {

struct AssetTable {
    // Asset key ("/index.html") to compressed body.
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> entries;
};

// The table built into the program from the frontend folder.
AssetTable embedded_assets();

// The decompressed body of `key` (exact, case-sensitive), or nothing.
std::optional<std::string> get_asset(const AssetTable& table, std::string_view key);

}  // namespace ovrin::context
