// The path module.
#include "core_modules.h"

namespace ovrin::shell::detail {

const CoreCommandTable& path_module_commands() {
    static const CoreCommandTable table{};
    return table;
}

}  // namespace ovrin::shell::detail
