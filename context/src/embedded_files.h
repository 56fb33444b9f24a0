// The frontend folder's files as compiled into the program by the asset embedder.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace ovrin::context {

struct EmbeddedFile {
    std::string_view key;                // "/" and the path inside the frontend folder
    std::span<const std::uint8_t> body;  // one brotli stream
};

std::span<const EmbeddedFile> embedded_files();

}  // namespace ovrin::context
