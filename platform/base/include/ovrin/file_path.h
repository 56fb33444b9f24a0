// Paths as text.
#pragma once

#include <string>
#include <string_view>

namespace ovrin {

// `folder` + "/" + `name`, with no second "/" when `folder` ends in one.
inline std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

}  // namespace ovrin
