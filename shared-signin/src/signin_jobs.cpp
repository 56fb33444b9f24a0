/*
 * Runs the mint, adopt and forget jobs and turns each outcome into a log line and a Result. Mint
 * trades an access token for a ticket and then joins the path that adopt takes with a ticket it
 * was given: ticket to session, session to record, record to the store. Both take the device lock
 * before their first network call and hold it until the store has answered; finish logs after
 * that. Forget leaves its work to sign_out_everywhere.
 */
#include "ovrin/signin/jobs.h"

#include "device_lock.h"
#include "net/signin_api.h"
#include "ovrin/signin/log.h"
#include "ovrin/signin/operations.h"
#include "ovrin/utf8_text.h"
#include "record.h"

namespace ovrin::signin {
namespace {

using Outcome = Result<void, SigninError>;

SigninError error_of(NetErrorKind kind) {
    switch (kind) {
        case NetErrorKind::Refused: return SigninError::Refused;
        case NetErrorKind::Unavailable: return SigninError::Unavailable;
        case NetErrorKind::BadReply: return SigninError::BadReply;
    }
    // A kind without a case above counts as the platform being unavailable.
    return SigninError::Unavailable;
}

// Under the device lock: the session becomes the record (its access token is not kept).
Outcome store_session(const SigninContext& context, std::string_view ticket) {
    auto session = request_client_session(context.client, ticket);
    if (!session) return fail(error_of(session.error()));
    auto record = new_shared_record(session->user_id, session->refresh_token);
    // Nothing has been written at this point, so whatever the store held stays; the error is the
    // same as for a failed write.
    if (!record) return fail(SigninError::NoVault);
    if (!store_shared_record(context.identity, shared_record_json(*record))) return fail(SigninError::NoVault);
    return {};
}

Result<bool, SigninError> finish(std::string_view operation, Outcome outcome) {
    if (!outcome) {
        signin_log(std::string(operation) + ": " + outcome_text(outcome.error()));
        return fail(outcome.error());
    }
    signin_log(std::string(operation) + ": shared record written");
    return true;
}

Outcome mint(const SigninContext& context, std::string_view access_token) {
    // Checked before the lock, so a blank token costs neither a wait nor a network call.
    if (is_blank(access_token)) return fail(SigninError::BadToken);
    auto lock = acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) return fail(SigninError::Busy);
    auto ticket = request_ticket(context.client, access_token);  // as the page sent it
    if (!ticket) return fail(error_of(ticket.error()));
    return store_session(context, *ticket);
}

Outcome adopt(const SigninContext& context, std::string_view ticket) {
    if (is_blank(ticket)) return fail(SigninError::BadTicket);
    auto lock = acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) return fail(SigninError::Busy);
    // The lock is a local here, so it stays held through both the session request and the store
    // write.
    return store_session(context, ticket);
}

}  // namespace

Result<bool, SigninError> signin_mint_job(const std::string& dir, std::string_view access_token) {
    return signin_mint_job(make_signin_context(dir), access_token);
}

Result<bool, SigninError> signin_mint_job(const SigninContext& context, std::string_view access_token) {
    return finish("mint", mint(context, access_token));
}

Result<bool, SigninError> signin_adopt_job(const std::string& dir, std::string_view ticket) {
    return signin_adopt_job(make_signin_context(dir), ticket);
}

Result<bool, SigninError> signin_adopt_job(const SigninContext& context, std::string_view ticket) {
    return finish("adopt", adopt(context, ticket));
}

Result<bool, SigninError> signin_forget_job(const std::string& dir) { return signin_forget_job(make_signin_context(dir)); }

Result<bool, SigninError> signin_forget_job(const SigninContext& context) {
    auto outcome = sign_out_everywhere(context);
    if (!outcome) {
        signin_log("forget: " + outcome_text(outcome.error()));
        return fail(outcome.error());
    }
    // False is a success too: it tells the caller that there was nothing to remove.
    signin_log(*outcome ? "forget: record removed" : "forget: no record");
    return *outcome;
}

}  // namespace ovrin::signin
