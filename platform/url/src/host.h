// The URL Standard's host parser and serializer (internal to the URL toolkit).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin::url::detail {

// Parses a host; gives its serialization (a domain, a dotted IPv4 address, a bracketed
// IPv6 address, an opaque host or the empty host), or nothing on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII with beStrict false (UTS #46, non-transitional, no hyphen or length checks).
// A domain longer than `run_bytes` goes through ICU in runs of whole labels of about that size.
inline constexpr size_t kIdnaRunBytes = 4096;
std::optional<std::string> domain_to_ascii(std::string_view domain,
                                           size_t run_bytes = kIdnaRunBytes);

}  // namespace ovrin::url::detail
