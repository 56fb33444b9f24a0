#include <cmath>

#include "shell_state.h"

namespace ovrin::shell {

using detail::RequestState;

namespace detail {

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}
std::string to_json_text(const Args& value) {
    return value.dump(-1, ' ', true, Args::error_handler_t::replace);
}

std::string window_gone_text(std::string_view label) {
    return "window `" + std::string(label) + "` no longer exists";
}

}  // namespace detail

namespace {

std::string arg_error(const RequestState& s, std::string_view key, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + s.command + "`: " +
           std::string(reason);
}

std::string type_name(const Args& v) {
    switch (v.type()) {
        case Args::value_t::null: return "null";
        case Args::value_t::boolean: return "boolean `" + v.dump() + "`";
        case Args::value_t::number_integer:
        case Args::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case Args::value_t::number_float: return "floating point `" + v.dump() + "`";
        case Args::value_t::string: return "string";
        case Args::value_t::array: return "sequence";
        case Args::value_t::object: return "map";
        default: return "value";
    }
}

// The value of `key`, or null when the arguments are no object or lack it; an error for raw
// bodies and bodies that did not parse.
Result<const Args*> lookup(const RequestState& s, std::string_view key) {
    if (s.raw) return fail(arg_error(s, key, "the arguments are raw bytes, not a JSON object"));
    if (s.args_error) return fail(arg_error(s, key, *s.args_error));
    static const Args null_value;
    if (!s.args.is_object()) return &null_value;
    const auto it = s.args.find(key);
    return it == s.args.end() ? &null_value : &*it;
}

}  // namespace

Request::Request(std::unique_ptr<RequestState> state) : state_(std::move(state)) {}
Request::Request(Request&&) noexcept = default;
Request& Request::operator=(Request&& other) noexcept {
    if (this != &other) {
        if (state_ && !state_->answered) reject("command `" + state_->command + "` ended without an answer");
        state_ = std::move(other.state_);
    }
    return *this;
}
Request::~Request() {
    if (state_ && !state_->answered) reject("command `" + state_->command + "` ended without an answer");
}

const std::string& Request::command() const { return state_->command; }
bool Request::has_raw_body() const { return state_->raw; }
const std::string& Request::raw_body() const { return state_->raw_body; }
const Args& Request::args() const { return state_->args; }
const std::string& Request::webview_label() const { return state_->webview_label; }
const PageContext& Request::page() const { return state_->page; }
App& Request::app() { return state_->app; }
bool Request::answered() const { return state_->answered; }

Result<std::string> Request::string_arg(std::string_view key) const {
    auto v = lookup(*state_, key);
    if (!v) return fail(v.error());
    const Args& value = **v;
    if (value.is_null()) return fail(arg_error(*state_, key, "missing required key"));
    if (!value.is_string())
        return fail(arg_error(*state_, key, "invalid type: " + type_name(value) + ", expected a string"));
    return value.get<std::string>();
}

Result<std::optional<std::string>> Request::optional_string_arg(std::string_view key) const {
    auto v = lookup(*state_, key);
    if (!v) return fail(v.error());
    const Args& value = **v;
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string())
        return fail(arg_error(*state_, key, "invalid type: " + type_name(value) + ", expected a string"));
    return std::optional<std::string>(value.get<std::string>());
}

Result<std::optional<double>> Request::optional_f64_arg(std::string_view key) const {
    auto v = lookup(*state_, key);
    if (!v) return fail(v.error());
    const Args& value = **v;
    if (value.is_null()) return std::optional<double>();
    if (!value.is_number())
        return fail(arg_error(*state_, key, "invalid type: " + type_name(value) + ", expected f64"));
    return std::optional<double>(value.get<double>());
}

Result<std::optional<float>> Request::optional_f32_arg(std::string_view key) const {
    auto v = lookup(*state_, key);
    if (!v) return fail(v.error());
    const Args& value = **v;
    if (value.is_null()) return std::optional<float>();
    if (!value.is_number())
        return fail(arg_error(*state_, key, "invalid type: " + type_name(value) + ", expected f32"));
    return std::optional<float>(static_cast<float>(value.get<double>()));
}

Result<std::optional<std::uint64_t>> Request::optional_u64_arg(std::string_view key) const {
    auto v = lookup(*state_, key);
    if (!v) return fail(v.error());
    const Args& value = **v;
    if (value.is_null()) return std::optional<std::uint64_t>();
    if (!value.is_number_unsigned())
        return fail(arg_error(*state_, key, "invalid type: " + type_name(value) + ", expected u64"));
    return std::optional<std::uint64_t>(value.get<std::uint64_t>());
}

Result<Window> Request::window() const {
    auto window = state_->window.lock();
    if (!window || !window->alive)
        return fail("the calling web view `" + state_->webview_label + "` belongs to no window");
    return Window(window);
}

void Request::resolve(Json value) {
    if (!state_ || state_->answered.exchange(true)) return;
    state_->respond(true, detail::to_json_text(value));
}

void Request::reject(std::string text) {
    if (!state_ || state_->answered.exchange(true)) return;
    state_->respond(false, detail::to_json_text(Json(std::move(text))));
}

void Request::answer(const Status& status) {
    if (status) {
        resolve(nullptr);
    } else {
        reject(status.error());
    }
}

}  // namespace ovrin::shell

namespace ovrin::shell {
void Request::answer(const Result<Json>& result) {
    if (result) {
        resolve(result.value());
    } else {
        reject(result.error());
    }
}
}  // namespace ovrin::shell
