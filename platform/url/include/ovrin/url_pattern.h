// URL patterns by the WHATWG URL Pattern standard: a pattern per URL component, compiled
// once, tested against URLs parsed by the URL Standard.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/url.h"

namespace ovrin::url {

class UrlPattern {
public:
    enum Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };
    static constexpr size_t kComponents = 8;

    // The standard's constructor string ("https://*.example.com/:path*"), without a base URL:
    // the string must name a protocol. Left out, the username and password match anything;
    // a pathname or search left out before a later component that is given is empty ("/"
    // for a special scheme's pathname); the rest match anything, except that a host given
    // without a port matches the default port only.
    static Result<UrlPattern> parse(std::string_view constructor_string);

    // A remote page pattern of the capability: split like a constructor string, then a
    // missing or empty search or hash, and a missing, empty or "/" pathname, match anything.
    static Result<UrlPattern> compile_remote(std::string_view text);

    bool test(const Url& url) const;
    // Parses `input` as an absolute URL first; an input that does not parse never matches.
    bool test(std::string_view input) const;

    // The normalized pattern string of one component.
    const std::string& pattern(Component component) const;
    bool has_regexp_groups() const;

    struct Compiled;  // one component's matcher

private:
    using Init = std::array<std::optional<std::string>, kComponents>;
    static Result<UrlPattern> build(Init init);
    explicit UrlPattern(std::array<std::shared_ptr<const Compiled>, kComponents> components)
        : components_(std::move(components)) {}
    std::array<std::shared_ptr<const Compiled>, kComponents> components_;
};

}  // namespace ovrin::url
