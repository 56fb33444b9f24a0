// The window module: queries about windows, and the maximize toggle of a title bar.
#include "core_modules.h"
#include "shell_state.h"

namespace ovrin::shell::detail {

const CoreCommandTable& window_module_commands() {
    static const CoreCommandTable table{};
    return table;
}

const CoreCommandTable& webview_module_commands() {
    static const CoreCommandTable table{};
    return table;
}

}  // namespace ovrin::shell::detail
