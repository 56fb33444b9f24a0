/*
 * Builds the hand-off address and reduces a start address to a path that can go into it.
 * session_url escapes its values but does not check where the path leads, so the path has to come
 * through safe_next_path first.
 */
#include "url/address.h"

#include "ovrin/build_settings.h"
#include "ovrin/percent.h"
#include "ovrin/url.h"
#include "ovrin/utf8_text.h"

namespace ovrin::signin {

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // Where char is signed, a byte above 0x7F would be negative and index outside kHex.
        auto byte = static_cast<unsigned char>(ch);
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                          byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // For "/" (0x2F) the two halves are 2 and 15, giving "%2F".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

std::string session_url(std::string_view ticket, std::string_view next_path) {
    std::string out(settings::SIGNIN_BASE_URL);
    out += "/api/sso/session?ticket=";
    out += percent_encode(ticket);
    out += "&next=";
    out += percent_encode(next_path);
    return out;
}

std::string safe_next_path(std::string_view text) {
    // Trimming needs valid UTF-8. The views below point into this string, so it must live until
    // the result is built.
    const std::string valid = url::to_valid_utf8(text);
    std::string_view rest = trim_unicode_space(valid);
    if (size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos) {
        rest.remove_prefix(scheme_end + 3);
    }
    std::string result;
    size_t cut = rest.find_first_of("/?#");
    if (cut == std::string_view::npos) {
        result = "/";
    } else if (rest[cut] == '/') {
        result = rest.substr(cut);
    } else {
        result = "/" + std::string(rest.substr(cut));
    }
    size_t slashes = 0;
    while (result.size() - slashes > 1 && result.compare(slashes, 2, "//") == 0) ++slashes;
    result.erase(0, slashes);

    // The engine reads "\" as "/" and drops tabs and newlines, so "/\host" or "/\n/host"
    // would still lead to another host: a path that does not stay on the origin gives "/".
    static const auto base = url::Url::parse(settings::SIGNIN_BASE_URL);
    auto resolved = base ? url::Url::parse(result, *base) : std::nullopt;
    // If the base did not parse, resolved is empty and the test returns before base is
    // dereferenced.
    if (!resolved || resolved->origin() != base->origin()) return "/";
    return result;
}

}  // namespace ovrin::signin
