#include "ovrin/signin/operations.h"

#include "device_lock.h"
#include "net/signin_api.h"
#include "record.h"
#include "signout_marker.h"

namespace ovrin::signin {

Result<bool, SigninError> sign_out_everywhere(const SigninContext& context) {
    auto lock = acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) return fail(SigninError::Busy);

    auto record = read_shared_record(context.identity);
    if (!record) return fail(SigninError::NoVault);
    bool existed = record->has_value();
    if (existed) request_logout(context.client, (*record)->refresh_token);
    // Also without a usable record: an unusable entry goes too.
    if (!delete_shared_record(context.identity)) return fail(SigninError::NoVault);
    write_signed_out_at(context.dir);
    return existed;
}

}  // namespace ovrin::signin
