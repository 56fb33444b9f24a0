#include "scheme_response.h"

#include <cstdio>

namespace ovrin::shell::detail {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, const HeaderList& headers) {
    const gsize size = body.size();
    auto* owned = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size,
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);

    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers)
        soup_message_headers_append(list, name.c_str(), value.c_str());
    soup_message_headers_replace(list, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, list);  // takes the list

    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

namespace {

struct SchemeRegistration {
    std::shared_ptr<AppState> app;
    SchemeHandler handle;
    const char* failure;
};

}  // namespace

void register_shell_scheme(WebKitWebContext* context, std::string_view scheme,
                           std::shared_ptr<AppState> app, SchemeHandler handle, const char* failure) {
    const std::string name(scheme);
    webkit_web_context_register_uri_scheme(
        context, name.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
            auto* registration = static_cast<SchemeRegistration*>(data);
            try {
                registration->handle(request, registration->app);
            } catch (...) {
                std::fprintf(stderr, "ovrin shell: %s\n", registration->failure);
            }
        },
        new SchemeRegistration{std::move(app), handle, failure},
        [](gpointer p) { delete static_cast<SchemeRegistration*>(p); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace ovrin::shell::detail
