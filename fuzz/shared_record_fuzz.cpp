// The shared record's reader on any stored text: no crash, and a record it accepts obeys the
// record's rules and survives being written and read again.
#include "fuzz_check.h"
#include "record.h"

using namespace ovrin::signin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = ovrin::fuzz::as_text(data, size);
    const auto record = parse_shared_record(text);
    if (!record) return 0;
    OVRIN_FUZZ_CHECK(record->v == 1, text);
    OVRIN_FUZZ_CHECK(is_valid_user_id(record->user_id), text);
    OVRIN_FUZZ_CHECK(is_valid_refresh_token(record->refresh_token), text);

    const std::string json = shared_record_json(*record);
    OVRIN_FUZZ_CHECK(parse_shared_record(json) == record, json);
    return 0;
}
