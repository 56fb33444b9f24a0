#include "error_text.h"

namespace ovrin::shell::detail {

std::string error_echo(std::string_view value) {
    if (value.size() <= ERROR_ECHO_BYTES) return std::string(value);
    std::size_t end = ERROR_ECHO_BYTES;
    // Back off continuation bytes so the cut never splits a character.
    for (std::size_t k = 0; k < 3 && end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80; ++k) --end;
    return std::string(value.substr(0, end)) + "\u2026";
}

}  // namespace ovrin::shell::detail
