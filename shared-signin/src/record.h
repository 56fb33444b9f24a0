// The shared record's text, its checks and its entry in the store: what the library does with
// the record behind ovrin/signin/record.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ovrin/result.h"
#include "ovrin/secret/secret_entry.h"
#include "ovrin/signin/record.h"

namespace ovrin::signin {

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

Result<secret::Entry> open_store_entry(const StoreIdentity& identity);

Status store_shared_record(const StoreIdentity& identity, std::string_view json);
// A missing entry counts as success.
Status delete_shared_record(const StoreIdentity& identity);

}  // namespace ovrin::signin
