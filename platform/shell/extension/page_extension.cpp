// The shell's web-process extension: the native side of the page API's calls in the top frame.
// A call goes to the UI process as a user message carrying the origin that the document had
// when its function was installed; the page never reaches the message itself, so it needs no
// invoke key. Bytes travel in a sealed memory file sent with the message.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>
#include <string>

#include "gobject_owners.h"
#include "page_channel_protocol.h"

namespace {

using namespace ovrin::shell::page_channel;
using ovrin::shell::detail::add_ref;
using ovrin::shell::detail::Boxed;
using ovrin::shell::detail::CharsPtr;
using ovrin::shell::detail::OwnedError;
template <class T>
using Owned = ovrin::shell::detail::GObjectPtr<T>;

WebKitWebExtension* the_extension = nullptr;
// Scripts of the page cannot reach this world, so what is read here is the engine's own.
WebKitScriptWorld* private_world = nullptr;

// One document of a top frame, as its function was installed for it.
struct Document {
    guint64 page_id = 0;
    GWeakRef frame;  // the top frame it was shown in
    std::string origin;
    bool domain_set = false;  // set through the document's own setter, to any value
    Owned<JSCValue> domain_is_host;  // made in the private world: the page cannot change it

    explicit Document(WebKitFrame* top) { g_weak_ref_init(&frame, top); }
    ~Document() { g_weak_ref_clear(&frame); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};
using DocumentRef = std::shared_ptr<Document>;

std::string evaluate_string(JSCContext* context, const char* code) {
    Owned<JSCValue> value(jsc_context_evaluate(context, code, -1));
    if (!value || !jsc_value_is_string(value.get())) return {};
    const CharsPtr text(jsc_value_to_string(value.get()));
    return text ? std::string(text.get()) : std::string();
}

void call_with(JSCValue* function, JSCValue* argument) {
    JSCValue* args[] = {argument};
    Owned<JSCValue> ignored(jsc_value_function_callv(function, 1, args));
}

void call_with_text(JSCValue* function, const char* text) {
    Owned<JSCValue> value(jsc_value_new_string(jsc_value_get_context(function), text));
    call_with(function, value.get());
}

// A call waiting for its answer; holding resolve and reject keeps them alive until then.
struct Pending {
    Owned<JSCValue> resolve, reject;
};

void on_answer(GObject* source, GAsyncResult* result, gpointer data) {
    const auto pending = Boxed<Pending>::take(data);
    OwnedError error;
    Owned<WebKitUserMessage> reply(
        webkit_web_extension_send_message_to_context_finish(WEBKIT_WEB_EXTENSION(source), result, error.out()));
    GVariant* params = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(ANSWER_FORMAT))) {
        call_with_text(pending->reject.get(), "command channel failed");
        return;
    }
    gboolean ok = FALSE;
    const char* body = nullptr;
    g_variant_get(params, "(b&s)", &ok, &body);
    JSCContext* context = jsc_value_get_context(pending->resolve.get());
    Owned<JSCValue> value(*body ? jsc_value_new_from_json(context, body) : jsc_value_new_null(context));
    if (!value) value.reset(jsc_value_new_string(context, body));
    call_with(ok ? pending->resolve.get() : pending->reject.get(), value.get());
}

// The bytes of an ArrayBuffer or a typed array, or nothing for other values.
bool bytes_of(JSCValue* value, const void** data, gsize* size) {
    if (jsc_value_is_array_buffer(value)) {
        *data = jsc_value_array_buffer_get_data(value, size);
        return true;
    }
    if (jsc_value_is_typed_array(value)) {
        gsize elements = 0;  // the data's length is in elements, the size in bytes
        *data = jsc_value_typed_array_get_data(value, &elements);
        *size = jsc_value_typed_array_get_size(value);
        return true;
    }
    return false;
}

// A memory file holding `data`, sealed so that nothing can change it once the shell checks it.
int sealed_file(const void* data, gsize size) {
    int fd = memfd_create("ovrin-call", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    const char* p = static_cast<const char*>(data);
    for (gsize left = size; left > 0;) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        p += n;
        left -= static_cast<gsize>(n);
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether `document` is still the top frame's document and has not relaxed its domain.
const char* closed_reason(const Document& document) {
    Owned<WebKitFrame> frame(static_cast<WebKitFrame*>(g_weak_ref_get(const_cast<GWeakRef*>(&document.frame))));
    if (!frame || !webkit_web_extension_get_page(the_extension, document.page_id)) return GONE;
    Owned<JSCContext> shown(webkit_frame_get_js_context(frame.get()));
    // The function runs in the realm it was made in: that realm must be the one shown now.
    if (shown.get() != jsc_context_get_current()) return GONE;
    if (document.domain_set || !document.domain_is_host) return RELAXED;
    // Set through another realm's setter: the domain then differs from the host.
    Owned<JSCValue> same(jsc_value_function_callv(document.domain_is_host.get(), 0, nullptr));
    if (!same || !jsc_value_is_boolean(same.get()) || !jsc_value_to_boolean(same.get())) return RELAXED;
    return nullptr;
}

// native(command, arguments, resolve, reject): arguments are JSON text or bytes. Gives false,
// sending nothing, for what it declines (the page API sends those over the scheme).
JSCValue* native_call(GPtrArray* args, gpointer data) {
    const Document& document = *Boxed<DocumentRef>::of(data);
    JSCContext* context = jsc_context_get_current();
    auto arg = [args](guint i) { return i < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, i)) : nullptr; };
    JSCValue *command = arg(0), *body = arg(1), *resolve = arg(2), *reject = arg(3);
    const void* bytes = nullptr;
    gsize size = 0;
    const bool raw = body && bytes_of(body, &bytes, &size);
    if (!command || !jsc_value_is_string(command) || !body || !resolve || !jsc_value_is_function(resolve) ||
        !reject || !jsc_value_is_function(reject)) {
        jsc_context_throw_with_name(context, "TypeError", "expected (command, arguments, resolve, reject)");
        return jsc_value_new_undefined(context);
    }
    // Declined: bytes past the bound, and views this API cannot read (a DataView).
    if ((raw && size > MAX_SHARED_BYTES) || (!raw && !jsc_value_is_string(body)))
        return jsc_value_new_boolean(context, FALSE);
    if (const char* reason = closed_reason(document)) {
        call_with_text(reject, reason);
        return jsc_value_new_boolean(context, TRUE);
    }

    Owned<GUnixFDList> fds;
    if (raw) {
        const int fd = sealed_file(bytes, size);
        if (fd < 0) {
            call_with_text(reject, "command channel failed");
            return jsc_value_new_boolean(context, TRUE);
        }
        fds.reset(g_unix_fd_list_new_from_array(&fd, 1));  // takes the descriptor
    }
    const CharsPtr name(jsc_value_to_string(command));
    const CharsPtr json(raw ? nullptr : jsc_value_to_string(body));
    // Floating, as the parameters: sending the message consumes it.
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        CALL_MESSAGE,
        g_variant_new(CALL_FORMAT, document.page_id, document.origin.c_str(), name.get(), json ? json.get() : "",
                      raw ? TRUE : FALSE, static_cast<guint64>(size)),
        fds.get());
    webkit_web_extension_send_message_to_context(the_extension, message, nullptr, on_answer,
                                                 Boxed<Pending>::make({add_ref(resolve), add_ref(reject)}));
    return jsc_value_new_boolean(context, TRUE);
}

JSCValue* mark_domain_set(GPtrArray*, gpointer data) {
    Boxed<DocumentRef>::of(data)->domain_set = true;
    return jsc_value_new_undefined(jsc_context_get_current());
}

// Wraps the document.domain setter of this realm before any page script runs, so that a page
// that sets its domain, even to its own host, is known to have relaxed it.
constexpr char WATCH_DOMAIN[] = R"JS((function (mark) {
  var d = Object.getOwnPropertyDescriptor(Document.prototype, 'domain');
  if (!d || !d.set || !d.configurable) return;
  var set = d.set, doc = document, apply = Reflect.apply;
  Object.defineProperty(Document.prototype, 'domain', {
    get: d.get,
    set: function (value) { apply(set, this, [value]); if (this === doc) mark(); },
    enumerable: d.enumerable, configurable: true
  });
}))JS";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame) {
    if (!webkit_frame_is_main_frame(frame)) return;  // frames keep no page API
    Owned<JSCContext> own(webkit_frame_get_js_context_for_script_world(frame, private_world));
    auto document = std::make_shared<Document>(frame);
    document->page_id = webkit_web_page_get_id(page);
    document->origin = evaluate_string(own.get(), "self.origin");
    if (document->origin.empty() || document->origin == "null") return;  // an opaque origin has no page API
    document->domain_is_host.reset(
        jsc_context_evaluate(own.get(), "(function () { return document.domain === location.hostname; })", -1));

    Owned<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
    Owned<JSCValue> call(jsc_value_new_function_variadic(context.get(), NATIVE_FUNCTION, G_CALLBACK(native_call),
                                                         Boxed<DocumentRef>::make(document), &Boxed<DocumentRef>::destroy,
                                                         JSC_TYPE_VALUE));
    Owned<JSCValue> global(jsc_context_get_global_object(context.get()));
    jsc_value_object_define_property_data(global.get(), NATIVE_FUNCTION, JSCValuePropertyFlags(0), call.get());

    Owned<JSCValue> watch(jsc_context_evaluate(context.get(), WATCH_DOMAIN, -1));
    Owned<JSCValue> mark(jsc_value_new_function_variadic(context.get(), nullptr, G_CALLBACK(mark_domain_set),
                                                         Boxed<DocumentRef>::make(document), &Boxed<DocumentRef>::destroy,
                                                         JSC_TYPE_VALUE));
    if (watch && jsc_value_is_function(watch.get())) call_with(watch.get(), mark.get());
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant*) {
    the_extension = extension;
    private_world = webkit_script_world_new_with_name("ovrin-shell-private");
    ovrin::shell::detail::connect<void(WebKitScriptWorld*, WebKitWebPage*, WebKitFrame*)>(
        webkit_script_world_get_default(), "window-object-cleared", on_window_object_cleared);
}
