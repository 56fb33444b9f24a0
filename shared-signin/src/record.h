// The shared record: the sign-in that the maker's desktop apps of one user share, kept as
// compact JSON in one Secret Service entry (service SIGNIN_STORE_SERVICE, account "shared").
// Its coordinates and its text are the contract between those apps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/secret/secret_entry.h"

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

// Wall clock in milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_ms();

// Every byte an ASCII letter, digit or one of + - . / = _ ~ (the empty text passes).
bool is_token_text(std::string_view text);
bool is_valid_user_id(std::string_view user_id);
bool is_valid_refresh_token(std::string_view refresh_token);

// A record of the two texts as given, stamped now; none when either breaks its rule.
std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token);

// {"v":1,"user_id":"…","refresh_token":"…","updated_at":N}, no white space.
std::string shared_record_json(const SharedRecord& record);

// Reads a stored text: the object or the array form, then the record's checks. None when
// the text is unusable.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

StoreIdentity store_identity();
Result<secret::Entry> open_store_entry(const StoreIdentity& identity);

// A record, none (no usable record), or the store's error text.
Result<std::optional<SharedRecord>> read_shared_record(const StoreIdentity& identity);
Status store_shared_record(const StoreIdentity& identity, std::string_view json);
// A missing entry counts as success.
Status delete_shared_record(const StoreIdentity& identity);

}  // namespace ovrin::signin
