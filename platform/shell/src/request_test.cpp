#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell_test_fixture.h"

namespace ovrin::shell {
namespace {

using testing::ShellFixture;

class RequestArgs : public ::testing::Test, public ShellFixture {
protected:
    Request make(std::string body, std::string_view type = "application/json") {
        return Request(request("tts_speak", std::move(body), type));
    }
};

TEST_F(RequestArgs, StringReads) {
    struct Case {
        const char* body;
        bool ok;
        const char* value_or_error;
    };
    const Case cases[] = {
        {R"({"text":"hello"})", true, "hello"},
        {R"({"text":""})", true, ""},
        {R"({})", false, "invalid args `text` for command `tts_speak`: missing required key"},
        {R"({"text":null})", false, "invalid args `text` for command `tts_speak`: missing required key"},
        {R"({"text":5})", false, "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string"},
        {R"({"text":["a"]})", false, "invalid args `text` for command `tts_speak`: invalid type: sequence, expected a string"},
        {R"({"Text":"hello"})", false, "invalid args `text` for command `tts_speak`: missing required key"},
        {R"(["hello"])", false, "invalid args `text` for command `tts_speak`: missing required key"},
        {R"("hello")", false, "invalid args `text` for command `tts_speak`: missing required key"},
        {"", false, "invalid args `text` for command `tts_speak`: missing required key"},
        {"{\"text\":", false, "invalid args `text` for command `tts_speak`: the arguments are not valid JSON: expected a value at byte 8"},
    };
    for (const auto& c : cases) {
        auto r = make(c.body);
        auto text = r.string_arg("text");
        ASSERT_EQ(text.ok(), c.ok) << c.body;
        EXPECT_EQ(c.ok ? text.value() : text.error(), c.value_or_error) << c.body;
        r.resolve(nullptr);
    }
}

TEST_F(RequestArgs, OptionalReads) {
    auto r = make(R"({"lang":"fa","rate":1.5,"width":1000,"total":18446744073709551615,"none":null})");
    EXPECT_EQ(r.optional_string_arg("lang").value(), std::optional<std::string>("fa"));
    EXPECT_EQ(r.optional_string_arg("absent").value(), std::nullopt);
    EXPECT_EQ(r.optional_string_arg("none").value(), std::nullopt);
    EXPECT_EQ(r.optional_f32_arg("rate").value(), std::optional<float>(1.5f));
    EXPECT_EQ(r.optional_f64_arg("width").value(), std::optional<double>(1000.0));  // integers are numbers
    EXPECT_EQ(r.optional_f64_arg("none").value(), std::nullopt);
    EXPECT_EQ(r.optional_u64_arg("total").value(), std::optional<std::uint64_t>(UINT64_MAX));
    EXPECT_EQ(r.optional_u64_arg("absent").value(), std::nullopt);
    EXPECT_EQ(r.optional_u64_arg("none").value(), std::nullopt);
    r.resolve(nullptr);
}

TEST_F(RequestArgs, OptionalTypeErrors) {
    struct Case {
        const char* body;
        const char* key;
        const char* kind;  // which read
        const char* error;
    };
    const Case cases[] = {
        {R"({"total":-1})", "total", "u64", "invalid type: integer `-1`, expected u64"},
        {R"({"total":1.5})", "total", "u64", "invalid type: floating point `1.5`, expected u64"},
        {R"({"total":1.0})", "total", "u64", "invalid type: floating point `1.0`, expected u64"},
        {R"({"total":18446744073709551616})", "total", "u64", "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
        {R"({"total":"5"})", "total", "u64", "invalid type: string, expected u64"},
        {R"({"width":"1000"})", "width", "f64", "invalid type: string, expected f64"},
        {R"({"rate":true})", "rate", "f32", "invalid type: boolean `true`, expected f32"},
        {R"({"lang":{}})", "lang", "string", "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        auto r = make(c.body);
        const std::string kind = c.kind;
        std::string error;
        if (kind == "u64") error = r.optional_u64_arg(c.key).error();
        if (kind == "f64") error = r.optional_f64_arg(c.key).error();
        if (kind == "f32") error = r.optional_f32_arg(c.key).error();
        if (kind == "string") error = r.optional_string_arg(c.key).error();
        EXPECT_EQ(error, "invalid args `" + std::string(c.key) + "` for command `tts_speak`: " + c.error) << c.body;
        r.resolve(nullptr);
    }
}

TEST_F(RequestArgs, RawBodiesHaveNoKeysButKeepTheirBytes) {
    const std::string bytes("\x00\x01\xff{}", 5);
    auto r = make(bytes, "application/octet-stream");
    EXPECT_TRUE(r.has_raw_body());
    EXPECT_EQ(r.raw_body(), bytes);
    EXPECT_EQ(r.optional_u64_arg("total").error(),
              "invalid args `total` for command `tts_speak`: the arguments are raw bytes, not a JSON object");
    EXPECT_FALSE(r.string_arg("text").ok());
    r.resolve(nullptr);
}

TEST_F(RequestArgs, DeepNestingIsRefused) {
    std::string deep = "{\"text\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    auto r = make(deep);
    EXPECT_NE(r.string_arg("text").error().find("nests too deeply"), std::string::npos);
    r.resolve(nullptr);
}

class RequestAnswers : public ::testing::Test, public ShellFixture {};

TEST_F(RequestAnswers, ExactlyOneAnswerFirstWins) {
    {
        Request r(request("x"));
        r.resolve(Json{{"b", 1}, {"a", 2}});
        r.reject("too late");
        r.resolve(3);
        EXPECT_TRUE(r.answered());
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].body.dump(), R"({"b":1,"a":2})");  // keys in the order written
}

TEST_F(RequestAnswers, UnansweredRequestRejectsItselfOnceAfterMoves) {
    {
        Request first(request("cmd"));
        Request second(std::move(first));
        Request third(request("other"));
        third = std::move(second);  // "other" was unanswered: it answers as it goes
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].body, "command `other` ended without an answer");
    EXPECT_EQ(answers[1].body, "command `cmd` ended without an answer");
    EXPECT_FALSE(answers[0].ok);
}

TEST_F(RequestAnswers, StatusAndResultAnswers) {
    Request(request("a")).answer(Status{});
    Request(request("b")).answer(Status(fail("broken")));
    Request(request("c")).answer(Result<Json>(Json("v")));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0].body, nullptr);
    EXPECT_EQ(answers[1].body, "broken");
    EXPECT_FALSE(answers[1].ok);
    EXPECT_EQ(answers[2].body, "v");
}

TEST_F(RequestAnswers, CallingWebviewWithoutWindow) {
    Request r(request("ovrin_window_ctl"));
    EXPECT_EQ(r.window().error(), "the calling web view `main` belongs to no window");
    r.resolve(nullptr);
}

TEST(JsonText, InvalidUtf8IsReplacedNotThrown) {
    EXPECT_EQ(detail::to_json_text(Json(std::string("a\xff"))), "\"a\\ufffd\"");
    EXPECT_EQ(detail::to_json_text(Json("\xe2\x80\xa8")), "\"\\u2028\"");
}

}  // namespace
}  // namespace ovrin::shell
