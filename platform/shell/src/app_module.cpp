// The app module: what the application is, from the configuration.
#include "core_modules.h"
#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

const CoreCommandTable& app_module_commands() {
    static const CoreCommandTable table{
        {"version", [](Request& r) { r.resolve(r.app().context().version); }},
        {"name", [](Request& r) { r.resolve(r.app().context().product_name); }},
        {"shell_version", [](Request& r) { r.resolve(std::string(SHELL_VERSION)); }},
        {"identifier", [](Request& r) { r.resolve(r.app().context().identifier); }},
        // Not built as one of the known package kinds.
        {"bundle_type", [](Request& r) { r.resolve(nullptr); }},
        // App-level listeners serve platform buttons this desktop shell does not have.
        {"register_listener",
         [](Request& r) {
             if (auto e = r.string_arg("event"); !e) return r.reject(e.error());
             r.resolve(nullptr);
         }},
        {"remove_listener",
         [](Request& r) {
             if (auto e = r.string_arg("event"); !e) return r.reject(e.error());
             r.resolve(nullptr);
         }},
        {"supports_multiple_windows", [](Request& r) { r.resolve(true); }},
    };
    return table;
}

const CoreCommandTable& resources_module_commands() {
    static const CoreCommandTable table{
        {"close",
         [](Request& r) {
             auto rid = r.optional_u64_arg("rid");
             if (!rid) return r.reject(rid.error());
             if (!*rid) return r.reject("invalid args `rid` for command `" + r.command() + "`: missing required key");
             // Pages hold no native resources in this shell.
             r.reject("resource id " + std::to_string(**rid) + " does not exist");
         }},
    };
    return table;
}

}  // namespace ovrin::shell::detail
