#include "signin_jobs.h"

#include "net/signin_api.h"
#include "ovrin/utf8_text.h"
#include "sign_out.h"
#include "signin_log.h"

namespace ovrin::signin {
namespace {

const char* code_of(NetErrorKind kind) {
    switch (kind) {
        case NetErrorKind::Refused: return "refused";
        case NetErrorKind::Unavailable: return "unavailable";
        case NetErrorKind::BadReply: return "bad-reply";
    }
    return "unavailable";
}

// Under the device lock: the session becomes the record (its access token is not kept).
Status store_session(const SigninContext& context, std::string_view ticket) {
    auto session = request_client_session(context.client, ticket);
    if (!session) return fail(code_of(session.error()));
    auto record = new_shared_record(session->user_id, session->refresh_token);
    if (!record) return fail("no-vault");
    if (!store_shared_record(context.identity, shared_record_json(*record))) return fail("no-vault");
    return {};
}

Result<bool> finish(std::string_view operation, Status outcome) {
    if (!outcome) {
        signin_log(std::string(operation) + ": " + outcome.error());
        return fail(outcome.error());
    }
    signin_log(std::string(operation) + ": shared record written");
    return true;
}

Status mint(const SigninContext& context, std::string_view access_token) {
    if (is_blank(access_token)) return fail("bad-token");
    auto lock = acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) return fail("busy");
    auto ticket = request_ticket(context.client, access_token);  // as the page sent it
    if (!ticket) return fail(code_of(ticket.error()));
    return store_session(context, *ticket);
}

Status adopt(const SigninContext& context, std::string_view ticket) {
    if (is_blank(ticket)) return fail("bad-ticket");
    auto lock = acquire_device_lock(context.dir, context.lock_timeout);
    if (!lock) return fail("busy");
    return store_session(context, ticket);
}

}  // namespace

Result<bool> signin_mint_job(const std::string& dir, std::string_view access_token) {
    return signin_mint_job(make_signin_context(dir), access_token);
}

Result<bool> signin_mint_job(const SigninContext& context, std::string_view access_token) {
    return finish("mint", mint(context, access_token));
}

Result<bool> signin_adopt_job(const std::string& dir, std::string_view ticket) {
    return signin_adopt_job(make_signin_context(dir), ticket);
}

Result<bool> signin_adopt_job(const SigninContext& context, std::string_view ticket) {
    return finish("adopt", adopt(context, ticket));
}

Result<bool> signin_forget_job(const std::string& dir) { return signin_forget_job(make_signin_context(dir)); }

Result<bool> signin_forget_job(const SigninContext& context) {
    auto outcome = sign_out_everywhere(context);
    if (!outcome) {
        signin_log("forget: " + outcome.error().text);
        return fail(outcome.error().text);
    }
    signin_log(*outcome ? "forget: record removed" : "forget: no record");
    return *outcome;
}

}  // namespace ovrin::signin
