// The shared record: the sign-in that the maker's desktop apps of one user share, kept as
// compact JSON in one Secret Service entry (service SIGNIN_STORE_SERVICE, account "shared").
// Its coordinates and its text are the contract between those apps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ovrin/result.h"

namespace ovrin::signin {

struct SharedRecord {
    std::uint8_t v = 1;
    std::string user_id;
    std::string refresh_token;
    std::int64_t updated_at = 0;

    bool operator==(const SharedRecord&) const = default;
};

struct StoreIdentity {
    std::string service;
    std::string account;
};

StoreIdentity store_identity();

// A record, none (no usable record), or the store's error text.
Result<std::optional<SharedRecord>> read_shared_record(const StoreIdentity& identity);

}  // namespace ovrin::signin
