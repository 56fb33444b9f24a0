#include "ovrin/signin/operations.h"

#include "device_lock.h"
#include "net/signin_api.h"
#include "ovrin/signin/log.h"
#include "record.h"
#include "shared_folder.h"
#include "url/address.h"

namespace ovrin::signin {
namespace {

// The hand-off address, or why there is none.
using Handoff = Result<std::string, SigninError>;

// A call that the platform refused means the stored record is no good: it goes. Any other
// failure leaves it for the next start.
SigninError call_failed(const SigninContext& context, NetErrorKind kind) {
    if (kind != NetErrorKind::Refused) return SigninError::Offline;
    (void)delete_shared_record(context.identity);
    return SigninError::Refused;
}

Handoff hand_off_locked(const SigninContext& context, std::string_view start_url) {
    auto stored = read_shared_record(context.identity);
    if (!stored) return fail(SigninError::NoVault);
    if (!stored->has_value()) return fail(SigninError::NoRecord);
    const SharedRecord& record = **stored;

    auto renewed = refresh_session(context.client, record.refresh_token);
    if (!renewed) return fail(call_failed(context, renewed.error()));
    auto next = new_shared_record(record.user_id, renewed->refresh_token);
    if (!next) return fail(SigninError::NoVault);
    if (!store_shared_record(context.identity, shared_record_json(*next))) return fail(SigninError::NoVault);

    // The renewed record stays stored whatever follows.
    auto ticket = request_ticket(context.client, renewed->token);
    if (!ticket) return fail(call_failed(context, ticket.error()));
    return session_url(*ticket, safe_next_path(start_url));
}

}  // namespace

std::string start_handoff(std::string_view start_url) {
    return start_handoff(make_signin_context(shared_signin_dir()), start_url);
}

std::string start_handoff(const SigninContext& context, std::string_view start_url) {
    Handoff handoff = fail(SigninError::Busy);
    if (auto lock = acquire_device_lock(context.dir, context.lock_timeout)) {
        handoff = hand_off_locked(context, start_url);
    }  // the lock is released here, before the line is written
    if (handoff) {
        signin_log("start: shared session \u2192 ticket hand-off");
        return std::move(handoff).value();
    }
    signin_log("start: own sign-in (" + outcome_text(handoff.error()) + ")");
    return std::string(start_url);
}

}  // namespace ovrin::signin
