// A JSON reader for request bodies: fast on long strings (the common large argument), bounded
// in depth, and lenient only where pages cannot help it (a lone UTF-16 surrogate escape reads
// as U+FFFD).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

// One JSON text (RFC 8259) with optional white space around it; the error says why and where.
// Reads with simdjson where its answer is sure to be the byte-wise reader's, and with the
// byte-wise reader otherwise (every refusal among them): the answers and errors are the same.
// Takes the text so that its buffer can hold the longest string of the value.
Result<Args> read_json(std::string text, std::size_t max_depth);

// The byte-wise reader alone: what read_json answers, one byte at a time.
Result<Args> read_json_bytewise(std::string_view text, std::size_t max_depth);

}  // namespace ovrin::shell::detail
