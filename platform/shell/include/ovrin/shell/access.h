// The access check of the command channel: which windows and pages may call which command keys.
// The table's content comes from the application context; the shell only holds and reads it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ovrin/result.h"

namespace ovrin::url {
class UrlPattern;
}

namespace ovrin::shell {

namespace detail {
struct LabelGlob;
}

// A shell-style wildcard over a whole window label: "*" any run (the empty run included), "?"
// one character, "[...]" a class ("[a-z]", "[!0-9]" or "[^0-9]" for the complement);
// case-sensitive. Compiled once; copies share the compiled form.
struct LabelPattern {
    std::string text;
    std::shared_ptr<const detail::LabelGlob> compiled;
    // Fails on an unclosed "[" and on an empty class.
    static Result<LabelPattern> compile(std::string_view text);
};
bool match_label(const LabelPattern& pattern, std::string_view label);

// A remote page pattern (URL Pattern standard), compiled once and shared by reference.
struct RemotePattern {
    std::string text;
    std::shared_ptr<const url::UrlPattern> compiled;
    static Result<RemotePattern> compile(std::string_view text);
};
bool test_remote_pattern(const RemotePattern& pattern, std::string_view address);

// The page a request comes from: the shell's own asset origin, or a remote address.
struct PageContext {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Remote;
    std::string address;  // Remote only: the page address (the request's Origin)

    static PageContext local() { return {Kind::Local, {}}; }
    static PageContext remote(std::string address) { return {Kind::Remote, std::move(address)}; }
};

struct Scope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct AccessEntry {
    std::vector<LabelPattern> window_patterns;
    std::vector<LabelPattern> webview_patterns;
    std::optional<RemotePattern> remote;  // nothing: the entry admits Local pages
    std::optional<std::uint64_t> scope_ref;
};

struct AccessTable {
    std::map<std::string, std::vector<AccessEntry>, std::less<>> allowed;
    std::map<std::string, std::vector<AccessEntry>, std::less<>> denied;
    std::map<std::uint64_t, Scope> scope_store;
    std::map<std::string, Scope, std::less<>> module_scopes;
    bool checks_app_commands = true;
};

// The entries of `key` that admit the request, in table order; nothing when it is refused.
std::optional<std::vector<const AccessEntry*>> check_access(const AccessTable& table,
                                                            std::string_view key,
                                                            std::string_view window_label,
                                                            std::string_view webview_label,
                                                            const PageContext& page);

// The refusal text: "Command {key} not allowed by ACL".
std::string refusal_text(std::string_view key);

}  // namespace ovrin::shell
