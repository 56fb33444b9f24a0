#include "path_text.h"

namespace ovrin::shell::detail {

std::string normalize_path(std::string_view path) {
    if (path.empty()) return ".";
    const bool absolute = path[0] == '/';
    const bool trailing = path.back() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        const auto slash = path.find('/', i);
        const auto part = path.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
        i = slash == std::string_view::npos ? path.size() : slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    if (out.empty()) return absolute ? "/" : (trailing ? "./" : ".");
    if (trailing && out != "/") out += '/';
    return out;
}

std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return normalize_path(joined);
}

std::string resolve_paths(const std::string& cwd, const std::vector<std::string>& parts) {
    // The last absolute part starts the path; the parts after it are appended once each, so
    // the cost stays linear in the input however many parts a page sends.
    std::size_t first = 0;
    for (std::size_t i = parts.size(); i-- > 0;) {
        if (!parts[i].empty() && parts[i][0] == '/') {
            first = i;
            break;
        }
    }
    const bool from_cwd = first == 0 && (parts.empty() || parts[0].empty() || parts[0][0] != '/');
    std::string resolved = from_cwd ? cwd : std::string();
    for (std::size_t i = first; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        if (!resolved.empty()) resolved += '/';
        resolved += parts[i];
    }
    std::string out = normalize_path(resolved);
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string dirname_of(std::string_view path) {
    if (path.empty()) return ".";
    auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return "/";
    const auto slash = path.rfind('/', end);
    if (slash == std::string_view::npos) return ".";
    const auto last = path.find_last_not_of('/', slash);
    if (last == std::string_view::npos) return "/";
    return std::string(path.substr(0, last + 1));
}

std::string basename_of(std::string_view path, std::string_view ext) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path.empty() ? "" : "/";
    const auto slash = path.rfind('/', end);
    std::string name(path.substr(slash == std::string_view::npos ? 0 : slash + 1,
                                 end - (slash == std::string_view::npos ? 0 : slash + 1) + 1));
    if (!ext.empty() && name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.resize(name.size() - ext.size());
    return name;
}

std::optional<std::string> extension_of(std::string_view path) {
    const std::string name = basename_of(path);
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace ovrin::shell::detail
