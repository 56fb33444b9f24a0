// The path module: POSIX path arithmetic and the user's and the application's folders.
#include <glib.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "core_modules.h"
#include "error_text.h"
#include "path_text.h"

namespace ovrin::shell::detail {
namespace {

// Reads a required argument that must be an array of strings. One item of another type fails the
// whole list, while an empty array is accepted and gives an empty vector.
Result<std::vector<std::string>> string_list(Request& r, std::string_view key) {
    const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + r.command() + "`: ";
    if (r.has_raw_body()) return fail(prefix + "the arguments are raw bytes, not a JSON object");
    const Args& args = r.args();
    // The order matters: contains must have succeeded before the const lookup, which may not be
    // used with an absent key. An explicit null counts as absent, so {"paths":null} reports a
    // missing key.
    if (!args.is_object() || !args.contains(key) || args[std::string(key)].is_null())
        return fail(prefix + "missing required key");
    const Args& list = args[std::string(key)];
    if (!list.is_array()) return fail(prefix + "expected a sequence of strings");
    std::vector<std::string> out;
    for (const auto& item : list) {
        if (!item.is_string()) return fail(prefix + "expected a sequence of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string current_dir() {
    char buffer[PATH_MAX];
    // getcwd gives null when the directory has been removed or its path does not fit; relative
    // paths are then resolved from the root.
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

std::string executable_dir() {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return dirname_of(std::string(buffer, static_cast<std::size_t>(n)));
}

std::string special(GUserDirectory which) {
    const char* dir = g_get_user_special_dir(which);
    // GLib returns null for a folder the user has not configured. The empty string stands for that
    // here, and resolve_directory turns it into its own error.
    return dir ? dir : "";
}

// The folder of a directory name, or nothing for a name this shell does not know.
std::optional<std::string> base_directory(std::string_view name, const std::string& identifier) {
    const std::string data = g_get_user_data_dir(), config = g_get_user_config_dir(), cache = g_get_user_cache_dir();
    // Every folder is looked up on each call, whichever name is asked for. With data folder /d and
    // identifier app, appData and appLocalData both give /d/app, and appLog gives /d/app/logs.
    const std::pair<std::string_view, std::string> dirs[] = {
        {"audio", special(G_USER_DIRECTORY_MUSIC)},
        {"cache", cache},
        {"config", config},
        {"data", data},
        {"localData", data},
        {"document", special(G_USER_DIRECTORY_DOCUMENTS)},
        {"download", special(G_USER_DIRECTORY_DOWNLOAD)},
        {"picture", special(G_USER_DIRECTORY_PICTURES)},
        {"public", special(G_USER_DIRECTORY_PUBLIC_SHARE)},
        {"video", special(G_USER_DIRECTORY_VIDEOS)},
        {"desktop", special(G_USER_DIRECTORY_DESKTOP)},
        {"template", special(G_USER_DIRECTORY_TEMPLATES)},
        {"resource", executable_dir()},
        {"temp", g_get_tmp_dir()},
        {"home", g_get_home_dir()},
        {"runtime", g_get_user_runtime_dir()},
        {"font", data + "/fonts"},
        {"executable", std::string(g_get_home_dir()) + "/.local/bin"},
        {"appConfig", config + "/" + identifier},
        {"appData", data + "/" + identifier},
        {"appLocalData", data + "/" + identifier},
        {"appCache", cache + "/" + identifier},
        {"appLog", data + "/" + identifier + "/logs"},
    };
    for (const auto& [n, dir] : dirs)
        if (n == name) return dir;
    // Kept apart from an empty string: nothing means the name is unknown, empty means the name is
    // known but has no folder.
    return std::nullopt;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference may be
// kept. Each handler checks its arguments one by one, returns at the first rejection, and
// otherwise resolves exactly once.
const CoreCommandTable& path_module_commands() {
    static const CoreCommandTable table{
        {"resolve_directory",
         [](Request& r) {
             auto directory = r.string_arg("directory");
             if (!directory) return r.reject(directory.error());
             auto path = r.optional_string_arg("path");
             if (!path) return r.reject(path.error());
             auto base = base_directory(*directory, r.app().context().identifier);
             if (!base) return r.reject("unknown directory `" + error_echo(*directory) + "`");
             // By now the name has matched a table entry, so it is quoted as it stands, unlike the
             // unknown name above, which goes through error_echo.
             if (base->empty()) return r.reject("the " + *directory + " directory is not set up for this user");
             // The first star opens the Result, the second the optional inside it. A missing or
             // empty path gives the base folder itself, without a join.
             r.resolve(*path && !(*path)->empty() ? join_paths({*base, **path}) : *base);
         }},
        {"resolve",
         [](Request& r) {
             auto paths = string_list(r, "paths");
             if (!paths) return r.reject(paths.error());
             // Relative paths start from the process's working directory at the time of the call,
             // so the same arguments can give another answer after a change of directory.
             r.resolve(resolve_paths(current_dir(), *paths));
         }},
        {"normalize",
         [](Request& r) {
             auto path = r.string_arg("path");
             if (!path) return r.reject(path.error());
             r.resolve(normalize_path(*path));
         }},
        {"join",
         [](Request& r) {
             auto paths = string_list(r, "paths");
             if (!paths) return r.reject(paths.error());
             r.resolve(join_paths(*paths));
         }},
        {"dirname",
         [](Request& r) {
             auto path = r.string_arg("path");
             if (!path) return r.reject(path.error());
             r.resolve(dirname_of(*path));
         }},
        {"extname",
         [](Request& r) {
             auto path = r.string_arg("path");
             if (!path) return r.reject(path.error());
             auto ext = extension_of(*path);
             // A path without an extension is an error for the page, not an empty string.
             if (!ext) return r.reject("the path `" + error_echo(*path) + "` has no extension");
             r.resolve(*ext);
         }},
        {"basename",
         [](Request& r) {
             auto path = r.string_arg("path");
             if (!path) return r.reject(path.error());
             auto ext = r.optional_string_arg("ext");
             if (!ext) return r.reject(ext.error());
             // A missing ext is passed on as an empty suffix.
             r.resolve(basename_of(*path, ext->value_or("")));
         }},
        {"is_absolute",
         [](Request& r) {
             auto path = r.string_arg("path");
             if (!path) return r.reject(path.error());
             // Looks at the text alone and not at the file system: "/a" is absolute, "a/b" and the
             // empty string are not.
             r.resolve(!path->empty() && (*path)[0] == '/');
         }},
    };
    return table;
}

}  // namespace ovrin::shell::detail
