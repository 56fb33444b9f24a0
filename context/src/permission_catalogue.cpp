/*
 * Turns permission references into the sets of command keys they allow and deny. A catalogue joins
 * the shell's core manifests with one generated from the application's command names, and the
 * resolver walks each reference through it, expanding permission sets recursively. Results gather
 * in one shared GrantedCommands value, and the first reference that fails ends the whole
 * resolution with its error, so a partial grant is not handed out.
 */
#include "ovrin/context/permission_catalogue.h"

#include <algorithm>
#include <vector>

namespace ovrin::context {
namespace {

constexpr std::string_view CORE_MANIFEST_PREFIX = "core:";

std::string dashed(std::string_view command) {
    std::string out(command);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

class GrantResolver {
public:
    explicit GrantResolver(const shell::PermissionCatalogue& catalogue) : catalogue_(catalogue) {}

    // `home` is the manifest in which a reference without a manifest key is looked up.
    Status add(std::string_view reference, std::string_view home) {
        std::string_view manifest_key = home;
        std::string_view identifier = reference;
        // Splits at the last colon because manifest keys contain colons themselves:
        // "core:window:allow-set-size" gives "core:window" and "allow-set-size", while
        // "core:default" gives "core" and "default".
        if (const std::size_t colon = reference.rfind(':'); colon != std::string_view::npos) {
            manifest_key = reference.substr(0, colon);
            identifier = reference.substr(colon + 1);
        }
        const auto manifest = catalogue_.find(std::string(manifest_key));
        if (manifest == catalogue_.end()) {
            return fail("unknown permission manifest \"" + std::string(manifest_key) + "\" in \"" +
                        std::string(reference) + "\"");
        }
        // The manifest key is part of the name so that equally named sets in two manifests, such
        // as their "default" sets, are not mistaken for a cycle.
        const std::string qualified = std::string(manifest_key) + ":" + std::string(identifier);

        // Single permissions are looked up before sets, so a permission hides a set with the same
        // identifier.
        if (const auto permission = manifest->second.permissions.find(std::string(identifier));
            permission != manifest->second.permissions.end()) {
            for (const std::string& command : permission->second.commands_allowed) {
                granted_.allowed.insert(command_key(manifest_key, command));
            }
            for (const std::string& command : permission->second.commands_denied) {
                granted_.denied.insert(command_key(manifest_key, command));
            }
            return {};
        }

        const shell::PermissionSet* set = nullptr;
        if (const auto named = manifest->second.permission_sets.find(std::string(identifier));
            named != manifest->second.permission_sets.end()) {
            // A named set wins over the manifest's default permission, which matches under its own
            // identifier.
            set = &named->second;
        } else if (const auto& fallback = manifest->second.default_permission;
                   fallback && fallback->identifier == identifier) {
            set = &*fallback;
        }
        if (set == nullptr) return fail("unknown permission \"" + std::string(reference) + "\"");

        // Holds the current path, not every set seen: a set reached through two separate branches
        // is expanded twice without error.
        if (std::find(open_sets_.begin(), open_sets_.end(), qualified) != open_sets_.end()) {
            return fail("permission set \"" + qualified + "\" refers to itself");
        }
        open_sets_.push_back(qualified);
        for (const std::string& member : set->permissions) {
            // A bare member is looked up in the manifest that holds the set, not in the one the
            // outer reference came from.
            if (Status status = add(member, manifest_key); !status) return status;
        }
        // An error return skips this pop, which is fine because resolve_grant() drops the resolver
        // on the first error.
        open_sets_.pop_back();
        return {};
    }

    // Moves the result out, so call it last and once.
    GrantedCommands take() { return std::move(granted_); }

private:
    const shell::PermissionCatalogue& catalogue_;
    GrantedCommands granted_;
    std::vector<std::string> open_sets_;  // the sets being expanded, to catch a cycle
};

}  // namespace

std::string allow_permission(std::string_view command) {
    return "allow-" + dashed(command);
}
std::string deny_permission(std::string_view command) {
    return "deny-" + dashed(command);
}

shell::Manifest app_manifest(AppCommandNames commands) {
    shell::Manifest manifest;
    for (std::string_view command : commands) {
        shell::Permission allow{.identifier = allow_permission(command),
                                .commands_allowed = {std::string(command)}};
        shell::Permission deny{.identifier = deny_permission(command),
                               .commands_denied = {std::string(command)}};
        // The pair copies its key before the permission is moved from, so the identifier is still
        // intact when read here.
        manifest.permissions.emplace(allow.identifier, std::move(allow));
        manifest.permissions.emplace(deny.identifier, std::move(deny));
    }
    return manifest;
}

shell::PermissionCatalogue permission_catalogue(AppCommandNames commands) {
    shell::PermissionCatalogue catalogue = shell::core_manifests();
    catalogue.emplace(std::string(APP_MANIFEST_KEY), app_manifest(commands));
    return catalogue;
}

std::string command_key(std::string_view manifest_key, std::string_view command) {
    // "core:window" with "close" becomes "plugin:window|close". The key "core" alone lacks the
    // colon and, like the application's key, leaves the command name bare.
    if (manifest_key.starts_with(CORE_MANIFEST_PREFIX)) {
        manifest_key.remove_prefix(CORE_MANIFEST_PREFIX.size());
        return "plugin:" + std::string(manifest_key) + "|" + std::string(command);
    }
    return std::string(command);
}

Result<GrantedCommands> resolve_grant(const shell::PermissionCatalogue& catalogue,
                                      std::span<const std::string> references) {
    GrantResolver resolver(catalogue);
    for (const std::string& reference : references) {
        if (Status status = resolver.add(reference, APP_MANIFEST_KEY); !status) {
            return fail(status.error());
        }
    }
    // A command can be in both the allowed and the denied set; nothing is subtracted here.
    return resolver.take();
}

}  // namespace ovrin::context
