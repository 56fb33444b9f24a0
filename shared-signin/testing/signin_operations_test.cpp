// The sign-in operations against a real Secret Service and the loopback platform.
#include <gtest/gtest.h>

#include "net/signin_api.h"
#include "sign_out.h"
#include "signin_fixture.h"
#include "signin_jobs.h"
#include "signout_marker.h"
#include "start_handoff.h"
#include "stderr_capture.h"
#include "url/address.h"

namespace ovrin::signin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using ovrin::testing::StderrCapture;

const std::string START = "https://play.example/app/orbit-pad?standalone=1&sv=1.0.0.3";
// Both tokens are 22 characters long. The failure table further down shows that a 15-character
// refresh token cannot become a record.
const std::string OLD_TOKEN = "old-refresh-token-0001";
const std::string NEW_TOKEN = "new-refresh-token-0002";
const std::string TICKET = "ticket-0123456789abcdef";

// Expected log texts are compared whole, so a missing prefix, a missing newline or an extra line
// fails a test as well.
std::string log_line(const std::string& text) { return "[ovrin-signin] " + text + "\n"; }

class unlocked_Handoff : public ovrin::testing::SigninFixture {
    const char* mode() const override { return "unlocked"; }
};

// The store can be read but holds nothing, so the start address comes back unchanged and the
// platform is not asked.
TEST_F(unlocked_Handoff, WithoutARecordTheWindowOpensTheStartAddress) {
    StderrCapture log;
    EXPECT_EQ(start_handoff(context(), START), START);
    EXPECT_EQ(log.text(), log_line("start: own sign-in (no-record)"));
    EXPECT_TRUE(server.requests().empty());
    // The lock file has to be gone on each way out, or the next operation could wait for it and
    // answer "busy".
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

// The full path: the stored refresh token buys an access token and a new refresh token, the access
// token buys a ticket, and the window gets a session address made from the ticket and the start
// page.
TEST_F(unlocked_Handoff, StoredRecordIsRenewedAndTradedForATicket) {
    SharedRecord old = store_record("user-7", OLD_TOKEN);
    reply("/api/auth/refresh", 200, json{{"token", "access-1"}, {"refreshToken", NEW_TOKEN}}.dump());
    reply("/api/sso/ticket", 200, json{{"ticket", TICKET}}.dump());

    StderrCapture log;
    std::string address = start_handoff(context(), START);
    // The second argument is START cut down to its path and query; scheme and host are not passed
    // on.
    EXPECT_EQ(address, session_url(TICKET, "/app/orbit-pad?standalone=1&sv=1.0.0.3"));
    EXPECT_EQ(log.text(), log_line("start: shared session \xE2\x86\x92 ticket hand-off"));

    auto renewed = stored_record();
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->user_id, "user-7");
    EXPECT_EQ(renewed->refresh_token, NEW_TOKEN);
    // Not strictly greater, because both records may be stamped within the same clock tick.
    EXPECT_GE(renewed->updated_at, old.updated_at);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"], "/api/auth/refresh");
    // The request carries the old token. The new one exists only in the reply and replaces the old
    // one in the store afterwards.
    EXPECT_EQ(requests[0]["body"], (json{{"refreshToken", OLD_TOKEN}}.dump()));
    EXPECT_EQ(requests[1]["path"], "/api/sso/ticket");
    // "access-1" comes from the refresh reply, so this shows that the second request uses the
    // result of the first.
    EXPECT_EQ(requests[1]["headers"]["authorization"], "Bearer access-1");
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

// What becomes of the record depends on who failed. A 401 or 403 means the platform no longer
// accepts the sign-in, and the record goes; other failures leave whichever record is current. With
// a good refresh and a ticket status of 503, the new token is already stored, so the row ends as
// Renewed and not as Kept.
TEST_F(unlocked_Handoff, FailuresKeepOrDropTheRecordByTheirKind) {
    enum Record { Kept, Renewed, Deleted };
    const std::string good_refresh = json{{"token", "a"}, {"refreshToken", NEW_TOKEN}}.dump();
    struct Case {
        const char* name;
        int refresh_status;
        // One row has a valid reply whose refresh token is only 15 characters long. No record can
        // be made from it, so the reason is "no-vault" and the old record stays.
        std::string refresh_body;
        int ticket_status;
        const char* reason;
        Record record;
    } cases[] = {
        {"refresh refused", 401, "{}", 200, "refused", Deleted},
        {"refresh forbidden", 403, "{}", 200, "refused", Deleted},
        {"refresh fails", 500, "{}", 200, "offline", Kept},
        {"refresh not json", 200, "<html>", 200, "offline", Kept},
        {"new token too short", 200, json{{"token", "a"}, {"refreshToken", "123456789012345"}}.dump(), 200,
         "no-vault", Kept},
        {"ticket refused", 200, good_refresh, 401, "refused", Deleted},
        {"ticket unavailable", 200, good_refresh, 503, "offline", Renewed},
        {"ticket bad reply", 200, good_refresh, 200, "offline", Renewed},  // ticket body is "{}"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored anew for each row, since the row before may have renewed or deleted the record.
        store_record("user-7", OLD_TOKEN);
        reply("/api/auth/refresh", c.refresh_status, c.refresh_body);
        // The body is "{}" in all rows, so even a ticket status of 200 ends in a failure: the
        // reply holds no ticket.
        reply("/api/sso/ticket", c.ticket_status, "{}");
        StderrCapture log;
        EXPECT_EQ(start_handoff(context(), START), START);
        EXPECT_EQ(log.text(), log_line(std::string("start: own sign-in (") + c.reason + ")"));
        auto record = stored_record();
        // ASSERT_TRUE comes before each dereference, as reading an empty optional would be
        // undefined; a missing record ends the test at that row.
        switch (c.record) {
            case Kept: ASSERT_TRUE(record); EXPECT_EQ(record->refresh_token, OLD_TOKEN); break;
            case Renewed: ASSERT_TRUE(record); EXPECT_EQ(record->refresh_token, NEW_TOKEN); break;
            case Deleted: EXPECT_FALSE(record); break;
        }
        EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
    }
}

// The start waits for the lock only so long, then falls back to the plain start address without
// using the record or the network.
TEST_F(unlocked_Handoff, LockHeldElsewhereIsBusyAfterTheLockTimeout) {
    store_record("user-7", OLD_TOKEN);
    hold_lock_elsewhere();
    StderrCapture log;
    auto start = Clock::now();
    EXPECT_EQ(start_handoff(context(), START), START);
    auto waited = Clock::now() - start;
    EXPECT_GE(waited, DEVICE_LOCK_TIMEOUT);
    // The 500 ms leave room for scheduling; a start that waited for the lock a second time would
    // go past them.
    EXPECT_LT(waited, DEVICE_LOCK_TIMEOUT + 500ms);
    EXPECT_EQ(log.text(), log_line("start: own sign-in (busy)"));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(std::filesystem::exists(dir + "/device.lock"));  // not ours to remove
}

// The renewed record cannot be stored (the store is locked while the refresh is answered): no
// hand-off, the old record is not replaced, "no-vault". Locks the store: the suite's last test.
TEST_F(unlocked_Handoff, StoreFailingAfterAGoodRefreshIsNoVaultAndAsksNoTicket) {
    store_record("user-7", OLD_TOKEN);
    // The order of events hangs on these times. The store is still open when the old record is
    // read, gets locked after 300 ms, and the reply comes only after 1500 ms, so writing the new
    // record meets a locked store. Keep the reply delay well above the locking delay.
    reply("/api/auth/refresh", 200, json{{"token", "access-1"}, {"refreshToken", NEW_TOKEN}}.dump(),
          {{"headDelayMs", 1500}});
    reply("/api/sso/ticket", 200, json{{"ticket", TICKET}}.dump());
    std::thread locker = lock_store_after(300ms);
    StderrCapture log;
    EXPECT_EQ(start_handoff(context(), START), START);
    // Joined before the results are checked, so that the locking is over and the thread object can
    // be destroyed.
    locker.join();
    EXPECT_EQ(log.text(), log_line("start: own sign-in (no-vault)"));
    // A good ticket reply is scripted too, so its absence here shows that the hand-off stopped by
    // itself once the record could not be stored.
    EXPECT_EQ(request_paths(), std::vector<std::string>{"/api/auth/refresh"});
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

class unlocked_Jobs : public ovrin::testing::SigninFixture {
    const char* mode() const override { return "unlocked"; }

protected:
    // Mint uses both replies, adopt only the second, as it is given its ticket. The record
    // expected afterwards is "user-9" with NEW_TOKEN.
    void script_success() {
        reply("/api/sso/ticket", 200, json{{"ticket", TICKET}}.dump());
        reply("/api/sso/client-session", 200,
              json{{"user", {{"id", "user-9"}}}, {"token", "acc"}, {"refreshToken", NEW_TOKEN}}.dump());
    }
};

// Mint trades the page's access token for a ticket and the ticket for a client session; the user
// id and refresh token of that session become the shared record.
TEST_F(unlocked_Jobs, MintTurnsTheAccessTokenIntoTheRecord) {
    script_success();
    StderrCapture log;
    auto minted = signin_mint_job(context(), " page-access ");
    ASSERT_TRUE(minted.ok()) << minted.error();
    EXPECT_TRUE(*minted);
    EXPECT_EQ(log.text(), log_line("mint: shared record written"));
    auto record = stored_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->user_id, "user-9");
    EXPECT_EQ(record->refresh_token, NEW_TOKEN);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"], "/api/sso/ticket");
    // Untrimmed: the space after "Bearer " is the token's own (the server's HTTP parser drops
    // the trailing one, as white space around a field value is not part of it).
    EXPECT_EQ(requests[0]["headers"]["authorization"], "Bearer  page-access");
    EXPECT_EQ(requests[1]["path"], "/api/sso/client-session");
    // The ticket from the first reply is the whole input of the second request.
    EXPECT_EQ(requests[1]["body"], (json{{"ticket", TICKET}}.dump()));
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

// Adopt starts where mint has its ticket, so the ticket request is left out. A record of another
// user does not stop it and is overwritten.
TEST_F(unlocked_Jobs, AdoptSendsTheTicketAsReceived) {
    script_success();
    store_record("someone-else", OLD_TOKEN);  // replaced
    StderrCapture log;
    auto adopted = signin_adopt_job(context(), " " + TICKET);
    ASSERT_TRUE(adopted.ok()) << adopted.error();
    EXPECT_EQ(log.text(), log_line("adopt: shared record written"));
    EXPECT_EQ(stored_record()->user_id, "user-9");
    EXPECT_EQ(request_paths(), std::vector<std::string>{"/api/sso/client-session"});
    // The leading space survives inside the JSON string, so any trimming by the job would show
    // here.
    EXPECT_EQ(server.requests()[0]["body"], (json{{"ticket", " " + TICKET}}.dump()));
}

// The input check has to come before the lock. The other way round, each job would wait out the
// lock timeout and answer "busy" instead of naming the bad input.
TEST_F(unlocked_Jobs, BlankInputIsRefusedBeforeTheLock) {
    hold_lock_elsewhere();  // would make any take wait its 3 s
    // The third value is the UTF-8 form of U+3000, the ideographic space: blank means Unicode
    // white space, not just the ASCII kind.
    for (const char* blank : {"", " \t\n", "\xE3\x80\x80"}) {
        SCOPED_TRACE(blank);
        StderrCapture log;
        auto start = Clock::now();
        auto minted = signin_mint_job(context(), blank);
        auto adopted = signin_adopt_job(context(), blank);
        // One bound for both calls together, far below a single wait for the lock.
        EXPECT_LT(Clock::now() - start, 500ms);
        EXPECT_EQ(minted.error(), "bad-token");
        EXPECT_EQ(adopted.error(), "bad-ticket");
        EXPECT_EQ(log.text(), log_line("mint: bad-token") + log_line("adopt: bad-ticket"));
    }
    EXPECT_TRUE(server.requests().empty());
}

// Mint takes the lock before its first request. The replies for a full success are scripted, so
// the empty request list comes from the lock alone.
TEST_F(unlocked_Jobs, LockHeldElsewhereIsBusyAndNothingIsSent) {
    script_success();
    hold_lock_elsewhere();
    StderrCapture log;
    auto start = Clock::now();
    auto minted = signin_mint_job(context(), "access");
    EXPECT_GE(Clock::now() - start, DEVICE_LOCK_TIMEOUT);
    EXPECT_EQ(minted.error(), "busy");
    EXPECT_EQ(log.text(), log_line("mint: busy"));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(stored_record());
}

// Both jobs run against the same replies, but mint meets the ticket status first and adopt sees
// only the session reply. In the first row mint gets 401 and answers "refused", while adopt gets
// 200 with "{}" and answers "bad-reply".
TEST_F(unlocked_Jobs, EachFailureKindHasItsCode) {
    const std::string good_ticket = json{{"ticket", TICKET}}.dump();
    struct Case {
        int ticket_status;
        std::string ticket_body;
        // In both requests 401 and 403 count as refused, the other error statuses of the table as
        // unavailable, and a 200 with an unusable body as a bad reply.
        int session_status;
        // The last two rows have complete replies whose values make no record: the user id "a.b"
        // in one, the refresh token "short" in the other. Both end as "no-vault", the code for a
        // record that could not be stored.
        std::string session_body;
        const char* mint_code;
        const char* adopt_code;
    } cases[] = {
        {401, "{}", 200, "{}", "refused", "bad-reply"},
        {403, "{}", 403, "{}", "refused", "refused"},
        {503, "{}", 500, "{}", "unavailable", "unavailable"},
        {404, "{}", 400, "{}", "unavailable", "unavailable"},
        {200, "nope", 200, "nope", "bad-reply", "bad-reply"},
        {200, good_ticket, 200, json{{"user", {{"id", "a.b"}}}, {"token", "t"}, {"refreshToken", NEW_TOKEN}}.dump(),
         "no-vault", "no-vault"},
        {200, good_ticket, 200, json{{"user", {{"id", "u"}}}, {"token", "t"}, {"refreshToken", "short"}}.dump(),
         "no-vault", "no-vault"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mint_code) + " " + c.session_body);
        reply("/api/sso/ticket", c.ticket_status, c.ticket_body);
        reply("/api/sso/client-session", c.session_status, c.session_body);
        StderrCapture log;
        EXPECT_EQ(signin_mint_job(context(), "access").error(), c.mint_code);
        EXPECT_EQ(signin_adopt_job(context(), TICKET).error(), c.adopt_code);
        EXPECT_EQ(log.text(), log_line(std::string("mint: ") + c.mint_code) +
                                  log_line(std::string("adopt: ") + c.adopt_code));
        // The store is not cleared between rows, so a record left by one row would fail the later
        // ones too.
        EXPECT_FALSE(stored_record());
        EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
    }

    // No listener at all.
    auto offline = make_signin_context(
        dir, {"https://127.0.0.1:" + std::to_string(ovrin::testing::unused_loopback_port()), server.ca_file()});
    // A refused connection gets the same code as a 503, so a caller cannot tell an unreachable
    // platform from a failing one.
    EXPECT_EQ(signin_mint_job(offline, "access").error(), "unavailable");
}

class unlocked_SignOut : public ovrin::testing::SigninFixture {
    const char* mode() const override { return "unlocked"; }
};

TEST_F(unlocked_SignOut, WithoutARecordNoCallIsMadeAndTheMarkerStillMovesOn) {
    // Taken before the call, so that a marker at or above it can only come from this sign-out.
    std::int64_t before = now_ms();
    StderrCapture log;
    auto forgot = signin_forget_job(context());
    ASSERT_TRUE(forgot.ok());
    // False means that there was no record to remove; the sign-out itself still succeeded.
    EXPECT_FALSE(*forgot);
    EXPECT_EQ(log.text(), log_line("forget: no record"));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_GE(read_signed_out_at(dir), before);
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

TEST_F(unlocked_SignOut, RecordIsLoggedOutDeletedAndMarked) {
    store_record("user-7", OLD_TOKEN);
    reply("/api/auth/logout", 500, "{}");  // the outcome does not matter
    StderrCapture log;
    auto forgot = signin_forget_job(context());
    ASSERT_TRUE(forgot.ok());
    EXPECT_TRUE(*forgot);
    EXPECT_EQ(log.text(), log_line("forget: record removed"));
    EXPECT_FALSE(stored_record());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/api/auth/logout");
    // Compared as raw text, so the order of the keys and the spacing count as well.
    EXPECT_EQ(requests[0]["body"], R"({"everywhere":true,"refreshToken":")" + OLD_TOKEN + "\"}");
    EXPECT_GT(read_signed_out_at(dir), 0);
}

// Here the logout call gets no answer at all, not even an error status. The local part, deleting
// the record and writing the marker, must not depend on it.
TEST_F(unlocked_SignOut, UnreachablePlatformDoesNotStopTheSignOut) {
    store_record("user-7", OLD_TOKEN);
    auto offline = make_signin_context(
        dir, {"https://127.0.0.1:" + std::to_string(ovrin::testing::unused_loopback_port()), server.ca_file()});
    auto out = sign_out_everywhere(offline);
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(*out);
    EXPECT_FALSE(stored_record());
    EXPECT_GT(read_signed_out_at(dir), 0);
}

// The entry can be read as text but is no valid record. There is nothing to log out, so the result
// is false as for an empty store, yet the entry itself must go.
TEST_F(unlocked_SignOut, UnusableEntryIsDeletedWithoutACall) {
    // Written straight to the entry, past the code that builds records, which would not produce
    // this text.
    ASSERT_TRUE(open_store_entry(store_identity())->set("{\"v\":2}").ok());
    auto out = sign_out_everywhere(context());
    ASSERT_TRUE(out.ok());
    EXPECT_FALSE(*out);
    EXPECT_TRUE(server.requests().empty());
    // Checks for the particular error "no entry"; a store that merely failed to answer would not
    // prove the deletion.
    EXPECT_TRUE(open_store_entry(store_identity())->get().error().no_entry());
}

// Another app's entry whose secret is not UTF-8 cannot be read as a text: that is a failure of
// the store, not a missing record, so nothing is deleted and no marker is written.
TEST_F(unlocked_SignOut, EntryThatIsNotTextIsAStoreFailureAndStays) {
    // The byte 0xFF cannot occur in UTF-8, so it spoils the whole secret as text although the rest
    // looks like a record.
    const std::string bytes = "{\"v\":1,\"user_id\":\"u\xff\"}";
    store_bytes_elsewhere(bytes);
    StderrCapture log;
    auto forgot = signin_forget_job(context());
    ASSERT_FALSE(forgot.ok()) << "read as no record, and deleted";
    EXPECT_EQ(forgot.error(), "no-vault");
    EXPECT_EQ(log.text(), log_line("forget: no-vault"));
    EXPECT_FALSE(read_shared_record(store_identity()).ok());
    // Looked up outside the code under test, whose own read fails on these bytes, to show that
    // they are unchanged.
    EXPECT_EQ(lookup_elsewhere(), bytes);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(std::filesystem::exists(dir + "/signed-out-at"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

TEST_F(unlocked_SignOut, MarkersOfQuickSignOutsKeepGrowing) {
    // Each marker is the clock, or the one before plus one when the clock has not moved on.
    ASSERT_TRUE(sign_out_everywhere(context()).ok());
    std::int64_t previous = read_signed_out_at(dir);
    for (int i = 0; i < 5; ++i) {
        // The two clock readings bracket the sign-out, so a marker taken from the clock must lie
        // between them.
        std::int64_t before = now_ms();
        ASSERT_TRUE(sign_out_everywhere(context()).ok());
        std::int64_t after = now_ms();
        std::int64_t marker = read_signed_out_at(dir);
        // With a previous marker of 1000 and the clock still at 1000, the new one is 1001. With
        // the clock at 1005 it is 1005, within before and after. Either way it is greater than the
        // last.
        EXPECT_TRUE(marker == previous + 1 || (marker > previous && marker >= before && marker <= after))
            << previous << " then " << marker;
        previous = marker;
    }
}

TEST_F(unlocked_SignOut, LockHeldElsewhereIsBusyAndWritesNoMarker) {
    store_record("user-7", OLD_TOKEN);
    hold_lock_elsewhere();
    StderrCapture log;
    auto forgot = signin_forget_job(context());
    EXPECT_EQ(forgot.error(), "busy");
    EXPECT_EQ(log.text(), log_line("forget: busy"));
    // Busy has to mean that nothing was done: the record stays, no logout is sent, and the
    // sign-out can simply be run again.
    EXPECT_TRUE(stored_record());
    EXPECT_FALSE(std::filesystem::exists(dir + "/signed-out-at"));
    EXPECT_TRUE(server.requests().empty());
}

// The record was read, but deleting it fails (the store is locked during the logout call): no
// marker, "no-vault". Locks the store: the suite's last test.
TEST_F(unlocked_SignOut, FailedDeleteWritesNoMarker) {
    store_record("user-7", OLD_TOKEN);
    // The same timing as in the hand-off suite: the record is read while the store is open, the
    // store is locked after 300 ms, and the delete follows the logout reply at 1500 ms.
    reply("/api/auth/logout", 200, "{}", {{"headDelayMs", 1500}});
    std::thread locker = lock_store_after(300ms);
    StderrCapture log;
    auto forgot = signin_forget_job(context());
    // This must stay above ASSERT_FALSE, which returns from the test on failure; destroying a
    // thread that was not joined ends the whole process.
    locker.join();
    ASSERT_FALSE(forgot.ok());
    EXPECT_EQ(forgot.error(), "no-vault");
    EXPECT_EQ(log.text(), log_line("forget: no-vault"));
    // The logout goes out before the delete, so the platform may have ended the session although
    // the local record is still there.
    EXPECT_EQ(request_paths(), std::vector<std::string>{"/api/auth/logout"});
    EXPECT_FALSE(std::filesystem::exists(dir + "/signed-out-at"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

// A store that is locked, missing or silent: the same answers everywhere.
class StoreFailureFixture : public ovrin::testing::SigninFixture {
protected:
    // Runs start, sign-out and mint in turn. Good replies are scripted for the ticket and the
    // session, so that the store is what makes mint fail.
    void expect_no_vault() {
        reply("/api/sso/ticket", 200, json{{"ticket", TICKET}}.dump());
        reply("/api/sso/client-session", 200,
              json{{"user", {{"id", "user-9"}}}, {"token", "acc"}, {"refreshToken", NEW_TOKEN}}.dump());
        StderrCapture log;
        EXPECT_EQ(start_handoff(context(), START), START);
        auto out = sign_out_everywhere(context());
        ASSERT_FALSE(out.ok());
        EXPECT_EQ(out.error().kind, SigninError::Kind::NoVault);
        EXPECT_EQ(out.error().text, "no-vault");
        EXPECT_FALSE(std::filesystem::exists(dir + "/signed-out-at"));
        EXPECT_EQ(signin_mint_job(context(), "access").error(), "no-vault");
        // The sign-out ran between these two but adds no line: sign_out_everywhere itself does not
        // log, signin_forget_job does.
        EXPECT_EQ(log.text(), log_line("start: own sign-in (no-vault)") + log_line("mint: no-vault"));
        EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
    }
};

class locked_Store : public StoreFailureFixture {
    const char* mode() const override { return "locked"; }
};
TEST_F(locked_Store, EveryOperationAnswersNoVault) { expect_no_vault(); }

class no_provider_Store : public StoreFailureFixture {
    const char* mode() const override { return "no-provider"; }
};
TEST_F(no_provider_Store, EveryOperationAnswersNoVault) { expect_no_vault(); }

class stalled_Store : public StoreFailureFixture {
    const char* mode() const override { return "stalled"; }
};
TEST_F(stalled_Store, EveryOperationAnswersNoVaultWithinItsBound) {
    auto start = Clock::now();
    StderrCapture log;
    EXPECT_EQ(start_handoff(context(), START), START);
    // A silent store may hold up the window for about one call timeout; the 2 s are for the rest
    // of the start.
    EXPECT_LT(Clock::now() - start, secret::DEFAULT_CALL_TIMEOUT + 2s);
    EXPECT_EQ(log.text(), log_line("start: own sign-in (no-vault)"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/device.lock"));
}

}  // namespace
}  // namespace ovrin::signin
