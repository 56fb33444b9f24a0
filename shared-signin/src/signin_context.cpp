#include "ovrin/signin/context.h"

#include <cstdlib>

#include "device_lock.h"
#include "ovrin/utf8_text.h"

namespace ovrin::signin {

bool shared_signin_enabled() {
    const char* value = std::getenv("OVRIN_SHARED_SIGNIN");
    if (value == nullptr || !is_valid_utf8(value)) return true;
    return trim_unicode_space(value) != "0";
}

SigninContext make_signin_context(std::string dir, const SigninClientConfig& config) {
    return {store_identity(), std::move(dir), DEVICE_LOCK_TIMEOUT, signin_http_client(config)};
}

}  // namespace ovrin::signin
