/*
 * Writes one tagged line to standard error, built whole beforehand; a failed write is ignored.
 */
#include "ovrin/signin/log.h"

#include <unistd.h>

#include <string>

#include "ovrin/unique_fd.h"

namespace ovrin::signin {

void signin_log(std::string_view text) {
    std::string line = "[ovrin-signin] ";
    line.append(text);
    line.push_back('\n');
    (void)write_all(STDERR_FILENO, line);
}

}  // namespace ovrin::signin
