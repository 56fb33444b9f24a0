#include "record.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ovrin/build_settings.h"

namespace ovrin::signin {
namespace {

const std::string TOKEN16 = "abcdefghij012345";

TEST(SharedRecord, WrittenTextIsExactAndReadsBackEqual) {
    SharedRecord record{1, "user_1-A", "a+b-c.d/e=f_g~h0123", -42};
    std::string json = shared_record_json(record);
    EXPECT_EQ(json, R"({"v":1,"user_id":"user_1-A","refresh_token":"a+b-c.d/e=f_g~h0123","updated_at":-42})");
    EXPECT_EQ(parse_shared_record(json), record);

    auto fresh = new_shared_record("u", TOKEN16);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->v, 1);
    EXPECT_GT(fresh->updated_at, 1'600'000'000'000);
    EXPECT_EQ(parse_shared_record(shared_record_json(*fresh)), fresh);
}

TEST(SharedRecord, FieldRules) {
    struct Case {
        std::string user_id;
        std::string token;
        bool ok;
    } cases[] = {
        {std::string(64, 'u'), TOKEN16, true},
        {std::string(65, 'u'), TOKEN16, false},
        {"", TOKEN16, false},
        {"a.b", TOKEN16, false},
        {"a b", TOKEN16, false},
        {" ab", TOKEN16, false},  // nothing is trimmed
        {"u", std::string(4096, 't'), true},
        {"u", std::string(4097, 't'), false},
        {"u", std::string(15, 't'), false},
        {"u", TOKEN16 + " ", false},
        {"u", TOKEN16 + "%", false},
        {"u", "+-./=_~ABCXYZabcxyz09", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_id.substr(0, 8) + " / " + c.token.substr(0, 20));
        EXPECT_EQ(new_shared_record(c.user_id, c.token).has_value(), c.ok);
        std::string stored = R"({"v":1,"user_id":)" + nlohmann::json(c.user_id).dump() +
                             R"(,"refresh_token":)" + nlohmann::json(c.token).dump() + "}";
        EXPECT_EQ(parse_shared_record(stored).has_value(), c.ok);
    }
    EXPECT_TRUE(is_token_text(""));
    EXPECT_FALSE(is_token_text("\xC3\xA9"));
}

TEST(SharedRecord, AcceptedTextForms) {
    struct Case {
        const char* text;
        std::int64_t updated_at;
    } cases[] = {
        {R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":7})", 7},
        {R"({"updated_at":7,"refresh_token":"abcdefghij012345","user_id":"u","v":1})", 7},
        {" \t\r\n{ \"v\" : 1 ,\n\"user_id\":\"u\",\r\n\"refresh_token\" :\t\"abcdefghij012345\" } \n", 0},
        {R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345"})", 0},
        {R"({"x":1,"v":1,"x":{"v":2,"user_id":[1,{"a":[]}]},"user_id":"u","refresh_token":"abcdefghij012345","y":null,"z":1.5,"w":18446744073709551615})", 0},
        {R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":-9223372036854775808})", INT64_MIN},
        {R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":9223372036854775807})", INT64_MAX},
        {R"({"v":1,"user_id":"\u0075","refresh_token":"abcdefghij012345"})", 0},
        {R"([1,"u","abcdefghij012345"])", 0},
        {R"([1,"u","abcdefghij012345",99])", 99},
        {" [ 1 , \"u\" , \"abcdefghij012345\" , 99 ] ", 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto record = parse_shared_record(c.text);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->user_id, "u");
        EXPECT_EQ(record->refresh_token, "abcdefghij012345");
        EXPECT_EQ(record->updated_at, c.updated_at);
    }
}

TEST(SharedRecord, UnusableTexts) {
    const char* cases[] = {
        "",
        "not json",
        "null",
        "\"text\"",
        "1",
        R"({"user_id":"u","refresh_token":"abcdefghij012345"})",               // no v
        R"({"v":1,"refresh_token":"abcdefghij012345"})",                       // no user_id
        R"({"v":1,"user_id":"u"})",                                            // no refresh_token
        R"({"v":2,"user_id":"u","refresh_token":"abcdefghij012345"})",         // version
        R"({"v":0,"user_id":"u","refresh_token":"abcdefghij012345"})",
        R"({"v":256,"user_id":"u","refresh_token":"abcdefghij012345"})",
        R"({"v":-1,"user_id":"u","refresh_token":"abcdefghij012345"})",
        R"({"v":1.0,"user_id":"u","refresh_token":"abcdefghij012345"})",
        R"({"v":"1","user_id":"u","refresh_token":"abcdefghij012345"})",
        R"({"v":1,"user_id":"u","user_id":"u","refresh_token":"abcdefghij012345"})",  // twice
        R"({"v":1,"v":1,"user_id":"u","refresh_token":"abcdefghij012345"})",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":1,"updated_at":1})",
        R"({"v":1,"user_id":7,"refresh_token":"abcdefghij012345"})",
        R"({"v":1,"user_id":["u"],"refresh_token":"abcdefghij012345"})",
        R"({"v":1,"user_id":"u","refresh_token":null})",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":"7"})",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":1.5})",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":9223372036854775808})",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345","updated_at":-9223372036854775809})",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345"} x)",      // trailing text
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345"}{})",
        R"({"v":1,"user_id":"u","refresh_token":"abcdefghij012345",})",
        "\xEF\xBB\xBF{\"v\":1,\"user_id\":\"u\",\"refresh_token\":\"abcdefghij012345\"}",
        "\v{\"v\":1,\"user_id\":\"u\",\"refresh_token\":\"abcdefghij012345\"}",  // not JSON space
        R"([1,"u"])",
        R"([1,"u","abcdefghij012345",1,2])",
        R"([1,"u","abcdefghij012345","1"])",
        R"([1,"u",["abcdefghij012345"]])",
        R"([2,"u","abcdefghij012345"])",
        R"(["u",1,"abcdefghij012345"])",
        "{\"v\":1,\"user_id\":\"u\xff\",\"refresh_token\":\"abcdefghij012345\"}",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_shared_record(text).has_value());
    }
}

TEST(SharedRecord, StoreIdentityIsTheSharedEntry) {
    auto identity = store_identity();
    EXPECT_EQ(identity.service, settings::SIGNIN_STORE_SERVICE);
    EXPECT_EQ(identity.account, "shared");
}

}  // namespace
}  // namespace ovrin::signin
