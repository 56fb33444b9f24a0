// How a sign-in operation failed. The kinds travel as values; their outcome texts are what
// the page, the log lines and the command line show.
#pragma once

#include <string>

namespace ovrin::signin {

enum class SigninError {
    Busy,         // the device lock was not taken in time
    NoVault,      // the secret store failed, or the record could not be made
    Refused,      // the platform refused the token, the ticket or the session (401, 403)
    Offline,      // the start hand-off could not reach the platform
    Unavailable,  // the platform did not answer in time, or not with 2xx
    BadReply,     // a 2xx reply that could not be read
    BadToken,     // a blank access token
    BadTicket,    // a blank ticket
    NoRecord,     // the start hand-off found no shared record
    Worker,       // the job ended without a result
};

// "busy", "no-vault", "refused", "offline", "unavailable", "bad-reply", "bad-token",
// "bad-ticket", "no-record", "worker".
inline std::string outcome_text(SigninError error) {
    switch (error) {
        case SigninError::Busy:
            return "busy";
        case SigninError::NoVault:
            return "no-vault";
        case SigninError::Refused:
            return "refused";
        case SigninError::Offline:
            return "offline";
        case SigninError::Unavailable:
            return "unavailable";
        case SigninError::BadReply:
            return "bad-reply";
        case SigninError::BadToken:
            return "bad-token";
        case SigninError::BadTicket:
            return "bad-ticket";
        case SigninError::NoRecord:
            return "no-record";
        case SigninError::Worker:
            return "worker";
    }
    return "worker";
}

}  // namespace ovrin::signin
