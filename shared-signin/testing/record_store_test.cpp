// The shared record's secret-store entry against a real Secret Service.
#include <gtest/gtest.h>

#include "signin_fixture.h"

namespace ovrin::signin {
namespace {

// The fixture skips these tests unless the Secret Service mode matches this name. In this mode it
// also deletes the shared record before each test, so each starts without an entry.
class unlocked_RecordStore : public ovrin::testing::SigninFixture {
    const char* mode() const override { return "unlocked"; }
};

TEST_F(unlocked_RecordStore, MissingEntryIsNoneAndDeletingItSucceeds) {
    auto read = read_shared_record(store_identity());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_FALSE(read->has_value());
    // The fixture's set-up depends on this too, since it deletes before every test whether or not
    // an entry exists.
    EXPECT_TRUE(delete_shared_record(store_identity()).ok());
}

TEST_F(unlocked_RecordStore, StoredRecordReadsBackEqual) {
    auto record = new_shared_record("user-1", "refresh.token/16+");
    ASSERT_TRUE(record);
    ASSERT_TRUE(store_shared_record(store_identity(), shared_record_json(*record)).ok());
    auto read = read_shared_record(store_identity());
    ASSERT_TRUE(read.ok());
    // Both sides are optionals, so this also fails when the read found no record.
    EXPECT_EQ(*read, record);
    ASSERT_TRUE(delete_shared_record(store_identity()).ok());
    EXPECT_FALSE(read_shared_record(store_identity())->has_value());
}

TEST_F(unlocked_RecordStore, UnusableEntryReadsAsNoneAndIsLeftAlone) {
    auto entry = open_store_entry(store_identity());
    ASSERT_TRUE(entry.ok());
    // The first text is not JSON; the second is, but has 2 as its "v". The read must leave both in
    // place rather than delete or rewrite them.
    for (const char* text : {"not json", R"({"v":2,"user_id":"u","refresh_token":"abcdefghij012345"})"}) {
        ASSERT_TRUE(entry->set(text).ok());
        auto read = read_shared_record(store_identity());
        ASSERT_TRUE(read.ok());
        EXPECT_FALSE(read->has_value());
        EXPECT_EQ(entry->get().value(), text);
    }
}

TEST_F(unlocked_RecordStore, SecretToolFindsTheEntry) {
    auto record = new_shared_record("user-2", "abcdefghij0123456");
    ASSERT_TRUE(store_shared_record(store_identity(), shared_record_json(*record)).ok());
    // Looking the entry up by service and username from another program pins the attributes it is
    // stored under, not just its text.
    std::string command = "secret-tool lookup service '" + std::string(settings::SIGNIN_STORE_SERVICE) +
                          "' username shared";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    EXPECT_EQ(text, shared_record_json(*record));
}

}  // namespace
}  // namespace ovrin::signin
