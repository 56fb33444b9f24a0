#include "scheme_response.h"

#include <cstdio>

#include "glib_owners.h"

namespace ovrin::shell::detail {

void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, const HeaderList& headers) {
    const gsize size = body.size();
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes_of(std::move(body)).get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));

    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    SoupMessageHeaders* list = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : headers)
        soup_message_headers_append(list, name.c_str(), value.c_str());
    soup_message_headers_replace(list, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), list);  // takes the list

    webkit_uri_scheme_request_finish_with_response(request, response.get());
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
            const auto& registration = Boxed<SchemeRegistration>::of(data);
            try {
                registration.handle(request, registration.app);
            } catch (...) {
                std::fprintf(stderr, "ovrin shell: %s\n", registration.failure);
            }
        },
        Boxed<SchemeRegistration>::make({std::move(app), handle, failure}), &Boxed<SchemeRegistration>::destroy);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace ovrin::shell::detail
