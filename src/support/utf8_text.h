// Small UTF-8 helpers for texts that go to pages or to other programs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ovrin::app {

// `bytes` with every ill-formed sequence replaced by U+FFFD (one per maximal bad subpart), so
// that a file path of arbitrary bytes can be answered as JSON text.
std::string utf8_lossy(std::string_view bytes);

// The first `count` Unicode scalar values of valid UTF-8 `text` (all of it when shorter).
std::string_view utf8_prefix(std::string_view text, std::size_t count);

// True when valid UTF-8 `text` holds only Unicode White_Space characters (or nothing).
bool utf8_is_blank(std::string_view text);

}  // namespace ovrin::app
