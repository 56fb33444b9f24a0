/*
 * Carries page calls into the shell's command channel as WebKit user messages and sends each
 * answer back as the message's reply. Registration looks for the extension's folder and, if it
 * finds one, connects two signals of the web context: one names the folder, the other brings in
 * the messages. A message is checked against the call format, its page id is turned into a web
 * view, and its arguments are read from JSON text or from a sealed memory file.
 */
#include "user_message_channel.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_channel.h"
#include "glib_owners.h"
#include "page_channel_protocol.h"

namespace ovrin::shell::detail {
namespace {

namespace protocol = page_channel;
// The extension leaves larger bytes to the scheme, which refuses them unread.
static_assert(protocol::MAX_SHARED_BYTES == MAX_REQUEST_BODY);

std::string program_folder() {
    // readlink writes no terminating zero, so the path is built from the length it returns:
    // `/opt/app/bin/probe` gives `/opt/app/bin`.
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The first of `dirs` that holds the extension; relative ones are taken from the program's folder.
std::string extension_folder(const std::vector<std::string>& dirs) {
    const std::string base = program_folder();
    for (const auto& dir : dirs) {
        const std::string folder = !dir.empty() && dir[0] == '/' ? dir : base + "/" + dir;
        if (access((folder + "/" OVRIN_PAGE_EXTENSION_FILE).c_str(), R_OK) == 0) return folder;
    }
    return {};
}

// Null when no registered view shows that page, for instance because its window was destroyed
// while the message was on its way; start_request is handed that null.
WebKitWebView* view_of_page(AppState& app, guint64 page_id) {
    for (const auto& [view, window] : app.by_webview)
        if (webkit_web_view_get_page_id(view) == page_id) return view;
    return nullptr;
}

// The bytes of the one sealed memory file sent with `message`, copied out; `size` must be its
// size, within the bound.
Result<std::string> shared_bytes(WebKitUserMessage* message, guint64 size) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!fds || g_unix_fd_list_get_length(fds) != 1) return fail("the call's bytes are missing");
    // Checked before the buffer is allocated, since `size` is the sender's own figure.
    if (size > MAX_REQUEST_BODY) return fail(std::string(BODY_TOO_LARGE));
    // g_unix_fd_list_get hands out a duplicate, which every path below has to close.
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd < 0) return fail("the call's bytes are missing");
    struct stat info {};
    // This is -1 for a file that does not support seals. With shrinking, growing and writing
    // sealed off, neither size nor bytes can change between the check and the copy.
    const int seals = fcntl(fd, F_GET_SEALS);
    const int needed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (fstat(fd, &info) != 0 || static_cast<guint64>(info.st_size) != size || seals < 0 ||
        (seals & needed) != needed) {
        close(fd);
        return fail("the call's bytes are not a sealed file of their size");
    }
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        // One read may return fewer bytes than asked. Reading by position ignores the file offset,
        // which a duplicated descriptor shares with the one in the list.
        const ssize_t n = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    close(fd);
    if (done != size) return fail("the call's bytes could not be read");
    return bytes;
}

void reply(WebKitUserMessage* message, bool ok, const std::string& body) {
    webkit_user_message_send_reply(
        message, webkit_user_message_new(protocol::ANSWER_MESSAGE,
                                         g_variant_new(protocol::ANSWER_FORMAT, ok, body.c_str())));
}

gboolean on_message(const std::shared_ptr<AppState>& app, WebKitUserMessage* message) {
    // FALSE leaves a message that is not a well-formed call unhandled; TRUE takes it, and its
    // answer may come later.
    if (g_strcmp0(webkit_user_message_get_name(message), protocol::CALL_MESSAGE) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::CALL_FORMAT))) return FALSE;
    guint64 page_id = 0, raw_size = 0;
    const char *origin = nullptr, *command = nullptr, *json = nullptr;
    gboolean raw = FALSE;
    g_variant_get(params, "(t&s&s&sbt)", &page_id, &origin, &command, &json, &raw, &raw_size);

    // The answer can come after this handler has returned, so the responder owns a reference to
    // the message.
    std::shared_ptr<WebKitUserMessage> held = add_ref(message);
    auto respond = main_thread_responder(app, [held](bool ok, std::string body) { reply(held.get(), ok, body); });
    try {
        // The last argument reads the call's arguments into the request it is given. It borrows
        // this frame's locals by reference, so it must run before start_request returns.
        start_request(app, command, origin, view_of_page(*app, page_id), std::move(respond),
                      [&](RequestState& admitted) -> Status {
                          if (!raw) {
                              parse_arguments(admitted, "application/json", json);
                              return {};
                          }
                          auto bytes = shared_bytes(message, raw_size);
                          if (!bytes) return fail(bytes.error());
                          parse_arguments(admitted, "application/octet-stream", std::move(*bytes));
                          return {};
                      });
    } catch (...) {
        // An exception must not unwind through the C signal emission that called this handler.
        std::fprintf(stderr, "ovrin shell: a page call failed unanswered\n");
    }
    return TRUE;
}

}  // namespace

void register_user_message_channel(WebKitWebContext* context, const std::shared_ptr<AppState>& app) {
    if (const char* off = std::getenv("OVRIN_PAGE_EXTENSION"); off && std::string(off) == "0") return;
    const std::string folder = extension_folder(app->context.extension_dirs);
    if (folder.empty()) {
        std::fprintf(stderr, "ovrin shell: the page extension %s was not found; page calls use the custom scheme\n",
                     OVRIN_PAGE_EXTENSION_FILE);
        return;
    }
    // Both live as long as the process's one web context.
    connect<void(WebKitWebContext*)>(context, "initialize-web-extensions", [folder](WebKitWebContext* c) {
        webkit_web_context_set_web_extensions_directory(c, folder.c_str());
    });
    connect<gboolean(WebKitWebContext*, WebKitUserMessage*)>(
        context, "user-message-received",
        [app](WebKitWebContext*, WebKitUserMessage* message) { return on_message(app, message); });
}

}  // namespace ovrin::shell::detail
