// One entry of the freedesktop Secret Service, addressed by the attributes `service` and
// `username` (the account), holding a UTF-8 text. Lookups do not match the schema name, so
// items stored by other clients with the same two attributes are the same entry.
//
// Every call is bounded: a provider that owns the bus name but never answers would otherwise
// block the caller for the bus's own reply timeout (tens of seconds). The bound needs no thread:
// the calls run on a main context of their own, iterated by the calling thread.
//
// The process keeps one connection to the store for every entry and thread; a call that fails
// on it drops it, and the call is made once more on a new one within the same bound.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "ovrin/result.h"

namespace ovrin::secret {

struct SecretError {
    enum class Kind {
        NoEntry,  // the store answered: there is no such entry
        Failed,   // anything else: no provider, locked, refused, no answer in time
    };
    Kind kind = Kind::Failed;
    std::string message;  // display text, never the secret

    bool no_entry() const { return kind == Kind::NoEntry; }
};

inline constexpr std::chrono::milliseconds DEFAULT_CALL_TIMEOUT{5000};

class Entry {
public:
    // No I/O happens here; an empty service or account is refused.
    static Result<Entry> open(std::string service, std::string account, std::string label,
                              std::chrono::milliseconds call_timeout = DEFAULT_CALL_TIMEOUT);

    // The secret as stored, or NoEntry; a secret that is not valid UTF-8 is Failed.
    Result<std::string, SecretError> get() const;
    // Replaces the secret of the existing entry, or creates the entry in the default collection.
    Status set(std::string_view secret) const;
    // Deletes every item with the entry's attributes; NoEntry when there was none.
    Result<void, SecretError> remove() const;

    const std::string& service() const { return service_; }
    const std::string& account() const { return account_; }
    const std::string& label() const { return label_; }

private:
    Entry(std::string service, std::string account, std::string label,
          std::chrono::milliseconds call_timeout);

    std::string service_;
    std::string account_;
    std::string label_;
    std::chrono::milliseconds call_timeout_;
};

}  // namespace ovrin::secret
