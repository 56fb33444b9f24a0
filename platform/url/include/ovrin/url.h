// URLs parsed and serialized by the WHATWG URL Standard: the same reading of an address that
// the web engine makes, so that a check on a Url holds for the page that the engine loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ovrin/percent.h"

namespace ovrin::url {

namespace detail {
class Parser;
}
class UrlPattern;

class Url {
public:
    // The basic URL parser. Without a base the input must be absolute.
    static std::optional<Url> parse(std::string_view input);
    static std::optional<Url> parse(std::string_view input, const Url& base);

    // The URL API's getters.
    std::string href() const;
    std::string protocol() const;  // "https:"
    std::string username() const { return username_; }
    std::string password() const { return password_; }
    std::string host() const;      // hostname, then ":port" when a port is set
    std::string hostname() const;  // "" when there is no host
    std::string port() const;      // "" for the scheme's default port
    std::string pathname() const;
    std::string search() const;  // "" or "?" and the query
    std::string hash() const;    // "" or "#" and the fragment
    std::string origin() const;  // "null" for an opaque origin

    const std::string& scheme() const { return scheme_; }
    bool has_host() const { return host_.has_value(); }
    bool is_special() const;
    bool has_opaque_path() const { return opaque_path_; }
    std::optional<uint16_t> port_number() const { return port_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    // Like URLSearchParams.set: the first parameter of that name gets the value and the
    // others go; without one, it is appended. The query is then re-serialized as
    // application/x-www-form-urlencoded.
    void set_query_param(std::string_view name, std::string_view value);
    // The value of the first parameter of that name (form-decoded).
    std::optional<std::string> query_param(std::string_view name) const;

    // URLs are equal when their serializations are.
    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

private:
    friend class detail::Parser;
    friend class UrlPattern;
    Url() = default;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;  // serialized
    std::optional<uint16_t> port_;
    std::string path_;  // serialized: "/seg/seg", or the opaque path
    bool opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The special schemes' default ports; nothing for another scheme ("file" has none either).
std::optional<uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace ovrin::url
