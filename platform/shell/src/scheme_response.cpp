#include "scheme_response.h"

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

}  // namespace ovrin::shell::detail
