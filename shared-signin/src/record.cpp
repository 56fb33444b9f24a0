#include "record.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "ovrin/build_settings.h"

namespace ovrin::signin {
namespace {

constexpr std::string_view ACCOUNT = "shared";

bool is_ascii_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads a record's text as its JSON events come, so that a second copy of one of the four
// keys is seen (a DOM parser would silently keep the last one).
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
public:
    // Skip: a value under an unknown key; Extra: an array element past the fourth.
    enum Field { V, UserId, RefreshToken, UpdatedAt, Skip, Extra };

    std::optional<std::int64_t> v, updated_at;
    std::optional<std::string> user_id, refresh_token;
    std::size_t elements = 0;  // array form: values seen at the top level

    bool is_array() const { return array_; }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t value) override { return integer(value); }
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return scalar();  // a type error for every field it could be
        }
        return integer(static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& value) override {
        if (depth_ != 1) return depth_ > 1;
        Field field = next_field();
        if (field == UserId) return user_id.emplace(std::move(value)), true;
        if (field == RefreshToken) return refresh_token.emplace(std::move(value)), true;
        return field == Skip;
    }
    bool start_object(std::size_t) override { return open(false); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_object() override { return --depth_, true; }
    bool end_array() override { return --depth_, true; }
    bool key(string_t& name) override {
        if (depth_ != 1) return true;
        Field field = name == "v"               ? V
                      : name == "user_id"       ? UserId
                      : name == "refresh_token" ? RefreshToken
                      : name == "updated_at"    ? UpdatedAt
                                                : Skip;
        if (field != Skip) {
            if (seen_[field]) return false;
            seen_[field] = true;
        }
        pending_ = field;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // The field that a value at the top level fills.
    Field next_field() {
        if (!array_) return pending_;
        if (elements >= 4) return Extra;
        return static_cast<Field>(elements++);
    }

    bool open(bool array) {
        if (depth_ == 0) {
            array_ = array;
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) {
            Field field = next_field();
            if (field != Skip) return false;  // a container where a field's value belongs
        }
        ++depth_;
        return true;
    }

    // A value that no field accepts: fine only inside a skipped value or under an unknown key.
    bool scalar() {
        if (depth_ != 1) return depth_ > 1;
        return next_field() == Skip;
    }

    bool integer(std::int64_t value) {
        if (depth_ != 1) return depth_ > 1;
        Field field = next_field();
        if (field == V) {
            if (value < 0 || value > 255) return false;
            return v.emplace(value), true;
        }
        if (field == UpdatedAt) return updated_at.emplace(value), true;
        return field == Skip;
    }

    int depth_ = 0;
    bool array_ = false;
    bool seen_[4] = {};
    Field pending_ = Skip;
};

std::string entry_label() { return std::string(settings::ENGLISH_TITLE) + " shared sign-in"; }

}  // namespace

std::int64_t now_ms() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

bool is_token_text(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return is_ascii_alnum(c) || std::string_view("+-./=_~").find(c) != std::string_view::npos;
    });
}

bool is_valid_user_id(std::string_view user_id) {
    return !user_id.empty() && user_id.size() <= 64 &&
           std::all_of(user_id.begin(), user_id.end(),
                       [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; });
}

bool is_valid_refresh_token(std::string_view refresh_token) {
    return refresh_token.size() >= 16 && refresh_token.size() <= 4096 && is_token_text(refresh_token);
}

std::optional<SharedRecord> new_shared_record(std::string_view user_id, std::string_view refresh_token) {
    if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
    return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_ms()};
}

std::string shared_record_json(const SharedRecord& record) {
    std::string out = "{\"v\":";
    out += std::to_string(record.v);
    out += ",\"user_id\":";
    out += nlohmann::json(record.user_id).dump();
    out += ",\"refresh_token\":";
    out += nlohmann::json(record.refresh_token).dump();
    out += ",\"updated_at\":";
    out += std::to_string(record.updated_at);
    out += '}';
    return out;
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
    // The JSON reader would skip a byte order mark; a record's text has none.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
    RecordReader reader;
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                           nlohmann::json::input_format_t::json, true, false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!parsed) return std::nullopt;
    if (reader.is_array() && reader.elements < 3) return std::nullopt;  // past four fails while parsing
    if (!reader.v || !reader.user_id || !reader.refresh_token) return std::nullopt;
    if (*reader.v != 1 || !is_valid_user_id(*reader.user_id) ||
        !is_valid_refresh_token(*reader.refresh_token)) {
        return std::nullopt;
    }
    return SharedRecord{1, std::move(*reader.user_id), std::move(*reader.refresh_token),
                        reader.updated_at.value_or(0)};
}

StoreIdentity store_identity() {
    return {std::string(settings::SIGNIN_STORE_SERVICE), std::string(ACCOUNT)};
}

Result<secret::Entry> open_store_entry(const StoreIdentity& identity) {
    return secret::Entry::open(identity.service, identity.account, entry_label());
}

Result<std::optional<SharedRecord>> read_shared_record(const StoreIdentity& identity) {
    auto entry = open_store_entry(identity);
    if (!entry) return fail(entry.error());
    auto secret = entry->get();
    if (!secret) {
        if (secret.error().no_entry()) return std::optional<SharedRecord>();
        return fail(secret.error().message);
    }
    return parse_shared_record(*secret);
}

Status store_shared_record(const StoreIdentity& identity, std::string_view json) {
    auto entry = open_store_entry(identity);
    if (!entry) return fail(entry.error());
    return entry->set(json);
}

Status delete_shared_record(const StoreIdentity& identity) {
    auto entry = open_store_entry(identity);
    if (!entry) return fail(entry.error());
    auto removed = entry->remove();
    if (!removed && !removed.error().no_entry()) return fail(removed.error().message);
    return {};
}

}  // namespace ovrin::signin
