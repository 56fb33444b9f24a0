#include "signin_log.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace ovrin::signin {

void signin_log(std::string_view text) {
    std::string line = "[ovrin-signin] ";
    line.append(text);
    line.push_back('\n');
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace ovrin::signin
