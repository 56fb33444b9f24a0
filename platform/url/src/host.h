// The URL Standard's host parser and serializer (internal to the URL toolkit).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::url::detail {

// Parses a host; gives its serialization (a domain, a dotted IPv4 address, a bracketed
// IPv6 address, an opaque host or the empty host), or nothing on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII with beStrict false (UTS #46, non-transitional, no hyphen or length checks).
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace ovrin::url::detail
