// Percent-encoding and -decoding with the URL Standard's encode sets, and the
// application/x-www-form-urlencoded parser and serializer.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrin::url {

// Each set contains the one before it in this list, except FormUrlencoded, which also
// contains Component. Fragment and Query branch off C0Control.
enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `input` (UTF-8 bytes) with every byte of `set` written as "%XX" (upper-case hex).
// With `space_as_plus`, a space becomes "+" (the form serializer's rule).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, EncodeSet set);

// "%XX" with two hex digits becomes that byte; every other byte, a stray "%" included, stays.
std::string percent_decode(std::string_view input);

using FormList = std::vector<std::pair<std::string, std::string>>;

// Name/value pairs of an application/x-www-form-urlencoded text ("+" is a space; bytes
// that are not UTF-8 become U+FFFD).
FormList parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const FormList& list);

// Replaces every byte sequence that is not well-formed UTF-8 by U+FFFD.
std::string to_valid_utf8(std::string_view input);

}  // namespace ovrin::url
