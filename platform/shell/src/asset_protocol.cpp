/*
 * Serves the application's embedded files to web views over a URI scheme of the shell. The handler
 * checks the address, turns its path into a key, asks the context's get_asset for the bytes and
 * answers with a type chosen by the key's extension. Addresses that do not fit and keys without a
 * file get the same 404. asset_address builds addresses in the form that the handler expects.
 */
#include "asset_protocol.h"

#include <array>
#include <utility>

#include "ovrin/url.h"
#include "scheme_response.h"

namespace ovrin::shell::detail {
namespace {

void on_asset_request(WebKitURISchemeRequest* request, const std::shared_ptr<AppState>& app) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto parsed = url::Url::parse(uri ? uri : "");
    if (!parsed || parsed->hostname() != ASSET_HOST || !parsed->port().empty()) {
        finish_scheme_request(request, 404, "text/plain", "not found", {});
        return;
    }
    // The key is "/" and the path without its own leading "/", exactly as the address has it.
    std::string path = parsed->pathname();
    // Leaves a path such as "/css/a.css" as it is, and gives "/" for an empty one.
    const std::string key = "/" + (path.empty() || path[0] != '/' ? path : path.substr(1));
    std::optional<std::string> body;
    // Without a get_asset function the body stays unset, which means 404. An empty file is
    // different: it has a value and is answered with 200.
    if (app->context.get_asset) body = app->context.get_asset(key);
    if (!body) {
        finish_scheme_request(request, 404, "text/plain", "not found", {});
        return;
    }
    finish_scheme_request(request, 200, content_type_for(key), std::move(*body), {{"Cache-Control", "no-cache"}});
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
    // The array size is written out, so it must grow with a new entry. Suffixes need their dot and
    // lower case, because that is the form they are compared in.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 27> types{{
        {".html", "text/html"},        {".htm", "text/html"},
        {".js", "text/javascript"},    {".mjs", "text/javascript"},
        {".css", "text/css"},          {".json", "application/json"},
        {".map", "application/json"},  {".svg", "image/svg+xml"},
        {".png", "image/png"},         {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},       {".gif", "image/gif"},
        {".webp", "image/webp"},       {".ico", "image/vnd.microsoft.icon"},
        {".avif", "image/avif"},       {".wasm", "application/wasm"},
        {".txt", "text/plain"},        {".xml", "application/xml"},
        {".pdf", "application/pdf"},   {".woff", "font/woff"},
        {".woff2", "font/woff2"},      {".ttf", "font/ttf"},
        {".otf", "font/otf"},          {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},         {".mp4", "video/mp4"},
        {".webm", "video/webm"},
    }};
    // Only the last path segment is searched for a dot: "/v1.2/readme" has no extension and gets
    // the general binary type, while "/js/app.min.JS" gives ".JS", lowered to ".js".
    const auto slash = key.rfind('/');
    const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot));
    for (auto& c : ext) c = static_cast<char>(g_ascii_tolower(c));
    for (const auto& [suffix, type] : types)
        if (ext == suffix) return type;
    return "application/octet-stream";
}

std::string asset_address(std::string_view path) {
    std::string address = std::string(ASSET_SCHEME) + "://" + std::string(ASSET_HOST);
    // "index.html" and "/index.html" give the same address, and an empty path gives the root.
    if (path.empty() || path[0] != '/') address += '/';
    address += path;
    return address;
}

void register_asset_protocol(WebKitWebContext* context, const std::shared_ptr<AppState>& app) {
    register_shell_scheme(context, ASSET_SCHEME, app, on_asset_request, "an asset request failed");
}

}  // namespace ovrin::shell::detail
