// For the JSON reader's tests and fuzz target: two values alike in type at every place, which
// == does not tell (it takes 1 and 1u, 1 and 1.0 as equal).
#pragma once

#include "ovrin/shell/shell.h"

namespace ovrin::shell::detail {

inline bool same_json(const Args& a, const Args& b) {
    if (a.type() != b.type() || a.size() != b.size()) return false;
    if (a.is_object()) {
        for (auto x = a.items().begin(), y = b.items().begin(); x != a.items().end(); ++x, ++y)
            if (x.key() != y.key() || !same_json(x.value(), y.value())) return false;
        return true;
    }
    if (a.is_array()) {
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!same_json(a[i], b[i])) return false;
        return true;
    }
    const auto text = [](const Args& v) { return v.dump(-1, ' ', false, Args::error_handler_t::replace); };
    return text(a) == text(b);
}

}  // namespace ovrin::shell::detail
