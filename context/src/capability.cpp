/*
 * Declares which windows, pages and commands the application admits, and turns that declaration
 * into the table the shell checks requests against. Resolution first expands the permission
 * references into command keys, then compiles the patterns, and finally gives every key the same
 * list of entries. Any unknown reference or bad pattern fails the whole resolution, so no partial
 * table is returned.
 */
#include "ovrin/context/capability.h"

#include "ovrin/build_settings.h"
#include "ovrin/context/permission_catalogue.h"

namespace ovrin::context {
namespace {

// Keeps the order of the texts and stops at the first that does not compile, naming it in the
// error. An empty list is valid and gives an empty result.
template <class Pattern>
Result<std::vector<Pattern>> compile_all(const std::vector<std::string>& texts) {
    std::vector<Pattern> out;
    out.reserve(texts.size());
    for (const std::string& text : texts) {
        auto compiled = Pattern::compile(text);
        if (!compiled) {
            return fail("capability pattern \"" + text +
                        "\" does not compile: " + compiled.error());
        }
        out.push_back(std::move(compiled.value()));
    }
    return out;
}

}  // namespace

Capability app_capability(AppCommandNames commands) {
    Capability capability;
    capability.windows = {"main", "ovrin-battle-*", "private-*"};
    capability.local = true;
    // The order matters: it becomes the order of the remote entries in the access table.
    capability.remote_urls = {
        std::string(settings::SIGNIN_BASE_URL),  // the platform's web origin
        std::string(settings::SIBLING_SERVICE_ORIGIN),
        "https://*." + std::string(settings::MAKER_DOMAIN),
    };
    for (std::string_view command : commands) {
        // The command "tts_speak" becomes the reference "allow-tts-speak", so every command handed
        // in is granted.
        capability.permissions.push_back(allow_permission(command));
    }
    capability.permissions.push_back("core:default");
    return capability;
}

Result<shell::AccessTable> resolve_access_table(const Capability& capability,
                                                const shell::PermissionCatalogue& catalogue) {
    auto granted = resolve_grant(catalogue, capability.permissions);
    if (!granted) return fail(granted.error());
    auto windows = compile_all<shell::LabelPattern>(capability.windows);
    if (!windows) return fail(windows.error());
    auto webviews = compile_all<shell::LabelPattern>(capability.webviews);
    if (!webviews) return fail(webviews.error());
    auto remotes = compile_all<shell::RemotePattern>(capability.remote_urls);
    if (!remotes) return fail(remotes.error());

    // Every key gets the same list; the compiled remote patterns are shared, not recompiled.
    std::vector<shell::AccessEntry> entries;
    const shell::AccessEntry base{.window_patterns = windows.value(),
                                  .webview_patterns = webviews.value()};
    // An entry without a remote pattern stands for the shell's own pages. With `local` and three
    // remote URLs, each key gets four entries: Local at 0 and the remotes at 1 to 3.
    if (capability.local) entries.push_back(base);
    for (const shell::RemotePattern& remote : remotes.value()) {
        shell::AccessEntry entry = base;
        entry.remote = remote;
        entries.push_back(std::move(entry));
    }

    shell::AccessTable table;
    for (const std::string& key : granted->allowed) table.allowed.emplace(key, entries);
    // A key that is both granted and denied is put in both maps; the conflict is not settled here
    // but when a request is checked.
    for (const std::string& key : granted->denied) table.denied.emplace(key, entries);
    // The application has a manifest of its own, so its commands are checked like the core ones.
    table.checks_app_commands = true;
    return table;
}

}  // namespace ovrin::context
