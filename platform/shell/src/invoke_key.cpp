/*
 * Draws a random key from the system and writes it as hex text, and compares two keys without
 * stopping at the first difference.
 */
#include "invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace ovrin::shell::detail {

Result<std::string> make_invoke_key() {
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from `got`.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(std::string("cannot read the random source: ") + std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    key.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        key.push_back(digits[b >> 4]);
        key.push_back(digits[b & 0xF]);
    }
    return key;
}

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Collects the differing bits of all positions; an early return would make the time depend on
    // the content.
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace ovrin::shell::detail
