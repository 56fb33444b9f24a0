// The URL parser's state-override entry points that URL patterns canonicalize their fixed
// text with (internal to the URL toolkit). Each gives nothing where the parser fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::url::detail {

std::optional<std::string> canonical_protocol(std::string_view value);
std::string canonical_userinfo(std::string_view value);
std::optional<std::string> canonical_hostname(std::string_view value);
std::optional<std::string> canonical_port(std::string_view value);
std::string canonical_pathname(std::string_view value);
std::string canonical_opaque_pathname(std::string_view value);
std::string canonical_search(std::string_view value);
std::string canonical_hash(std::string_view value);

}  // namespace ovrin::url::detail
