#include "start_handoff.h"

#include <optional>

#include "net/signin_api.h"
#include "shared_folder.h"
#include "signin_log.h"
#include "url/address.h"

namespace ovrin::signin {
namespace {

// Why the hand-off did not happen, or the address it gives.
struct Handoff {
    std::optional<std::string> address;
    const char* reason = nullptr;
};

Handoff hand_off_locked(const SigninContext& context, std::string_view start_url) {
    auto stored = read_shared_record(context.identity);
    if (!stored) return {std::nullopt, "no-vault"};
    if (!stored->has_value()) return {std::nullopt, "no-record"};
    const SharedRecord& record = **stored;

    auto renewed = refresh_session(context.client, record.refresh_token);
    if (!renewed) {
        if (renewed.error() == NetErrorKind::Refused) {
            (void)delete_shared_record(context.identity);
            return {std::nullopt, "refused"};
        }
        return {std::nullopt, "offline"};
    }
    auto next = new_shared_record(record.user_id, renewed->refresh_token);
    if (!next) return {std::nullopt, "no-vault"};
    if (!store_shared_record(context.identity, shared_record_json(*next))) return {std::nullopt, "no-vault"};

    // The renewed record stays stored whatever follows.
    auto ticket = request_ticket(context.client, renewed->token);
    if (!ticket) {
        if (ticket.error() == NetErrorKind::Refused) {
            (void)delete_shared_record(context.identity);
            return {std::nullopt, "refused"};
        }
        return {std::nullopt, "offline"};
    }
    return {session_url(*ticket, safe_next_path(start_url)), nullptr};
}

}  // namespace

std::string start_handoff(std::string_view start_url) {
    return start_handoff(make_signin_context(shared_signin_dir()), start_url);
}

std::string start_handoff(const SigninContext& context, std::string_view start_url) {
    Handoff handoff;
    if (auto lock = acquire_device_lock(context.dir, context.lock_timeout)) {
        handoff = hand_off_locked(context, start_url);
    } else {
        handoff.reason = "busy";
    }  // the lock is released here, before the line is written
    if (handoff.address) {
        signin_log("start: shared session \u2192 ticket hand-off");
        return std::move(*handoff.address);
    }
    signin_log(std::string("start: own sign-in (") + handoff.reason + ")");
    return std::string(start_url);
}

}  // namespace ovrin::signin
