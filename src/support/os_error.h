// The display text of an operating-system error number, as commands hand it to the page.
#pragma once

#include <string>
#include <system_error>

namespace ovrin::app {

inline std::string os_error_text(int error_number) {
    return std::generic_category().message(error_number);
}

}  // namespace ovrin::app
