#include "signin_context.h"

#include <cstdlib>

#include "unicode_text.h"

namespace ovrin::signin {

bool is_blank(std::string_view text) {
    return is_valid_utf8(text) && trim_unicode_space(text).empty();
}

bool shared_signin_enabled() {
    const char* value = std::getenv("OVRIN_SHARED_SIGNIN");
    if (value == nullptr || !is_valid_utf8(value)) return true;
    return trim_unicode_space(value) != "0";
}

SigninContext make_signin_context(std::string dir, const SigninClientConfig& config) {
    return {store_identity(), std::move(dir), DEVICE_LOCK_TIMEOUT, signin_http_client(config)};
}

}  // namespace ovrin::signin
