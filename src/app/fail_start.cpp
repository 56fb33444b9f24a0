/*
 * Prints by explicit length, since a view need not be null-terminated, and flushes because _Exit
 * need not.
 */
#include "app/fail_start.h"

#include <cstdio>
#include <cstdlib>

namespace ovrin::app {

void fail_start(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace ovrin::app
