/*
 * Hands the whole argument list, program name included, to shell_main, which never returns.
 */
#include <string>
#include <vector>

#include "app/startup.h"

int main(int argc, char** argv) {
    ovrin::app::shell_main(std::vector<std::string>(argv, argv + argc));
}
