/*
 * Turns web view requests on the channel's scheme into commands and sends each result back as the
 * HTTP answer. on_channel_request settles preflights, wrong methods and wrong invoke keys itself.
 * start_request then builds the request's record, and route_request checks the access table, loads
 * the arguments and passes the request to a core module or the application's handler. Handlers may
 * answer from another thread; main_thread_responder brings the answer back to the main thread,
 * where the web view's request is finished.
 */
#include "command_channel.h"

#include <glib.h>

#include <exception>

#include "core_modules.h"
#include "glib_owners.h"
#include "error_text.h"
#include "invoke_key.h"
#include "json_reader.h"
#include "ovrin/url.h"
#include "page_api_script.h"
#include "scheme_response.h"

namespace ovrin::shell::detail {
namespace {

// Deeper arguments are refused: writing them out again (an event payload) recurses.
constexpr std::size_t MAX_ARGS_DEPTH = 128;

using SharedRequest = std::shared_ptr<WebKitURISchemeRequest>;

// The request's own origin is named as the allowed one, so that the page can read refusals as well
// as results. This admits no command: the invoke key and the access table decide that. Vary keeps
// a cache from reusing an answer for another origin.
HeaderList cors_headers(const std::string& origin) {
    HeaderList headers{{"Cache-Control", "no-store"}};
    if (!origin.empty()) {
        headers.emplace_back("Access-Control-Allow-Origin", origin);
        headers.emplace_back("Vary", "Origin");
    }
    return headers;
}

// A failed command is told apart by status 400. The body must already be JSON text, as it is sent
// unchanged.
void answer_now(WebKitURISchemeRequest* request, bool ok, std::string body, const std::string& origin) {
    finish_scheme_request(request, ok ? 200 : 400, "application/json", std::move(body),
                          cors_headers(origin));
}

// For requests turned away before they have a record. The text is encoded as a JSON string, so
// refusals have the same content type and form as other answers.
void refuse(WebKitURISchemeRequest* request, int status, std::string_view text, const std::string& origin) {
    finish_scheme_request(request, status, "application/json", to_json_text(Json(std::string(text))),
                          cors_headers(origin));
}

std::string header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// "plugin%3Aapp%7Cversion" becomes "plugin:app|version". A malformed escape makes GLib return
// null, which becomes an empty name here and is then refused by start_request.
std::string percent_decode(std::string_view s) {
    const CharsPtr decoded(g_uri_unescape_segment(s.data(), s.data() + s.size(), nullptr));
    return decoded ? std::string(decoded.get()) : std::string();
}

// Fails, before reading past it, for a body over the limit: a page must not make the main
// thread read and hold as much as it likes.
Result<std::string> read_body(WebKitURISchemeRequest* request, SoupMessageHeaders* headers) {
    // A declared length over the limit is refused without opening the stream. A body with no
    // declared length is stopped by the count in the loop.
    if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
        soup_message_headers_get_content_length(headers) > static_cast<goffset>(MAX_REQUEST_BODY))
        return fail(std::string(BODY_TOO_LARGE));
    std::string body;
    const GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
    if (!stream) return body;
    // The engine's form-data stream costs per call and per byte already read, so it is read in
    // big steps, into one buffer kept for the process (the main thread's only).
    constexpr std::size_t step = std::size_t{1} << 20;
    static char* const scratch = new char[step];
    bool too_large = false;
    for (;;) {
        const gssize n = g_input_stream_read(stream.get(), scratch, step, nullptr, nullptr);
        if (n <= 0) break;
        // Compares with the room left: after 31 MiB, a step of exactly 1 MiB still fits and one
        // more byte does not. The body never grows past the limit, so the subtraction cannot wrap.
        if (static_cast<std::size_t>(n) > MAX_REQUEST_BODY - body.size()) {
            too_large = true;
            break;
        }
        body.append(scratch, static_cast<std::size_t>(n));
    }
    if (too_large) return fail(std::string(BODY_TOO_LARGE));
    return body;
}

}  // namespace

void parse_arguments(RequestState& state, std::string_view content_type, std::string body) {
    // The 24 characters are the length of the type's name, so a header with parameters after it
    // also counts as raw.
    if (content_type.substr(0, 24) == "application/octet-stream") {
        state.raw = true;
        state.raw_body = std::move(body);
        return;
    }
    if (body.empty()) return;  // no arguments: null
    auto parsed = read_json(std::move(body), MAX_ARGS_DEPTH);
    if (parsed) {
        state.args = std::move(parsed.value());
    } else {
        // Bad JSON does not stop the request here: the reason is kept in the record, and the
        // command is still routed.
        state.args_error = "the arguments are not valid JSON: " + parsed.error();
    }
}

namespace {

void on_channel_request(WebKitURISchemeRequest* request, const std::shared_ptr<AppState>& app) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const std::string origin = header(headers, "Origin");
    const char* method_text = webkit_uri_scheme_request_get_http_method(request);
    const std::string method = method_text ? method_text : "";

    if (method == "OPTIONS") {  // CORS preflight: says what a real request may carry, runs nothing
        auto list = cors_headers(origin);
        list.emplace_back("Access-Control-Allow-Methods", "POST");
        list.emplace_back("Access-Control-Allow-Headers", "Content-Type, Ovrin-Command, Ovrin-Invoke-Key");
        list.emplace_back("Access-Control-Max-Age", "600");
        finish_scheme_request(request, 204, "text/plain", {}, list);
        return;
    }
    if (method != "POST") return refuse(request, 405, "the command channel takes POST requests", origin);
    // The key is checked before the command name or the body is looked at.
    if (!same_key(header(headers, "Ovrin-Invoke-Key"), app->invoke_key))
        return refuse(request, 403, "request refused: invalid invoke key", origin);
    // The extra reference keeps the web view's request alive until the answer, which may come long
    // after this function has returned.
    SharedRequest held = add_ref(request);
    auto respond = main_thread_responder(app, [held, origin](bool ok, std::string body) {
        answer_now(held.get(), ok, std::move(body), origin);
    });
    // The body is read only once the request is admitted.
    start_request(app, percent_decode(header(headers, "Ovrin-Command")), origin,
                  webkit_uri_scheme_request_get_web_view(request), std::move(respond),
                  [&](RequestState& admitted) -> Status {
                      // The captured references stay valid because start_request runs this before
                      // it returns, or not at all.
                      auto body = read_body(request, headers);
                      if (!body) return fail(body.error());
                      parse_arguments(admitted, header(headers, "Content-Type"), std::move(body.value()));
                      return {};
                  });
}

}  // namespace

std::optional<PageContext> page_context_of(std::string_view origin) {
    if (origin.empty() || origin == "null") return std::nullopt;
    const auto parsed = url::Url::parse(origin);
    if (!parsed) return std::nullopt;
    // Scheme, host and absent port must all match for a local page. Any other origin that parses
    // is remote, with its text kept as sent; one that does not parse gives no context.
    if (parsed->scheme() == ASSET_SCHEME && parsed->hostname() == ASSET_HOST && parsed->port().empty())
        return PageContext::local();
    return PageContext::remote(std::string(origin));
}

void route_request(AppState& app, std::unique_ptr<RequestState> state, const PageContext& page,
                   std::string_view window_label, const std::function<Status(RequestState&)>& load_arguments) {
    // Copied because the record is moved into a Request before the later messages are built.
    const std::string command = state->command;
    state->page = page;
    if (!app.context.access_table) {  // no table: nothing is admitted
        Request(std::move(state)).reject(refusal_text(command));
        return;
    }
    auto admitted = check_access(*app.context.access_table, command, window_label, state->webview_label, page);
    if (!admitted) {
        Request(std::move(state)).reject(refusal_text(command));
        return;
    }
    state->admitted_by = std::move(*admitted);
    if (load_arguments) {
        // Runs only after the access check, so a refused command costs no body read.
        if (auto loaded = load_arguments(*state); !loaded) {
            Request(std::move(state)).reject(loaded.error());
            return;
        }
    }

    Request request(std::move(state));
    try {
        constexpr std::string_view plugin_prefix = "plugin:";
        // "plugin:app|version" is passed on as "app|version", and the application's handler is not
        // asked, even if no module knows the command.
        if (std::string_view(command).substr(0, plugin_prefix.size()) == plugin_prefix) {
            dispatch_core_command(request, std::string_view(command).substr(plugin_prefix.size()));
            return;
        }
        // True means that the handler has taken the request over; it may have moved it into a task
        // that answers later. False, or no handler at all, gives the "not found" answer.
        const bool handled = app.handler && app.handler(request);
        if (!handled) request.reject("command " + error_echo(command) + " not found");
    } catch (const std::exception& e) {
        // The exception's text becomes the answer: "boom" thrown by the command "throws" gives
        // "command throws failed: boom".
        request.reject("command " + error_echo(command) + " failed: " + e.what());
    } catch (...) {
        request.reject("command " + error_echo(command) + " failed");
    }
}

Responder main_thread_responder(const std::shared_ptr<AppState>& app, std::function<void(bool, std::string)> answer) {
    // A weak reference, so a responder that is still waiting does not itself keep the shell alive;
    // an answer that comes too late is dropped.
    std::weak_ptr<AppState> weak_app = app;
    return [weak_app, answer = std::move(answer)](bool ok, std::string body) {
        auto app = weak_app.lock();
        if (!app) return;
        if (app->main->is_current()) {
            answer(ok, std::move(body));
        } else {
            app->main->post([answer, ok, body = std::move(body)]() mutable { answer(ok, std::move(body)); });
        }
    };
}

void start_request(const std::shared_ptr<AppState>& app, std::string command, std::string_view origin,
                   WebKitWebView* view, Responder respond,
                   const std::function<Status(RequestState&)>& load_arguments) {
    // There is no record yet to reject, so the text is encoded and sent through the responder
    // directly.
    if (command.empty()) return respond(false, to_json_text(Json(std::string(NO_COMMAND_NAME))));
    std::shared_ptr<WindowState> window;
    if (view) {
        // With no view, or one that is not in the map, the window stays null and its label empty,
        // and the access check is made with that empty label.
        if (auto it = app->by_webview.find(view); it != app->by_webview.end()) window = it->second;
    }
    auto state = std::make_unique<RequestState>(App(app));
    state->command = std::move(command);
    state->window = window;
    state->webview_label = window ? window->label : "";
    state->respond = std::move(respond);
    // A page without an origin (an opaque one, "null") matches no page context: it gets the
    // table's one refusal, as every request the table does not admit.
    const auto page = page_context_of(origin);
    if (!page) {
        // Built before the move, since the command's text belongs to the record that is moved
        // away.
        const std::string refused = refusal_text(state->command);
        Request(std::move(state)).reject(refused);
        return;
    }
    // route_request takes the label as a view, so it needs a copy that outlives the record it is
    // given.
    const std::string window_label = state->webview_label;
    route_request(*app, std::move(state), *page, window_label, load_arguments);
}

void register_command_channel(WebKitWebContext* context, const std::shared_ptr<AppState>& app) {
    register_shell_scheme(context, CHANNEL_SCHEME, app, on_channel_request, "a command request failed unanswered");
}

}  // namespace ovrin::shell::detail
