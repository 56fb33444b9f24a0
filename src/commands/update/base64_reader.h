// The lenient base64 reader of update chunks: standard alphabet, blanks skipped, "=" ends the
// text (whatever follows it), any other byte is an error, and a trailing partial byte is dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::app {

// Decodes `text` and appends the bytes to `out`. False on a byte outside the alphabet; `out`
// then holds what it held before.
bool append_base64_decoded(std::string_view text, std::string& out);

// The decoded bytes, or nothing on a bad symbol.
std::optional<std::string> decode_base64_lenient(std::string_view text);

}  // namespace ovrin::app
