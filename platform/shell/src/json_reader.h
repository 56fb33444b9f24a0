// A JSON reader for request bodies: fast on long strings (the common large argument), bounded
// in depth, and lenient only where pages cannot help it (a lone UTF-16 surrogate escape reads
// as U+FFFD).
#pragma once

#include <cstddef>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

// One JSON text (RFC 8259) with optional white space around it; the error says why and where.
Result<Args> read_json(std::string_view text, std::size_t max_depth);

}  // namespace ovrin::shell::detail
