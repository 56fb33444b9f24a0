#include "ovrin/secret/secret_entry.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace ovrin::secret {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Items that other clients store carry no schema-name attribute, so the name is never matched.
const SecretSchema* entry_schema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

constexpr const char* TIMED_OUT = "the secret store did not answer in time";
constexpr const char* LOCKED = "the secret store is locked";
constexpr const char* NOT_TEXT = "the stored secret is not UTF-8 text";

struct SourceUnref {
    void operator()(GSource* source) const {
        g_source_destroy(source);
        g_source_unref(source);
    }
};

struct ContextUnref {
    void operator()(GMainContext* context) const { g_main_context_unref(context); }
};

// Bounds the calls of one operation without a thread of its own: each call runs
// asynchronously on a main context private to the operation, which the calling thread
// iterates until the call is done, and a timeout source on that context cancels the calls
// once the limit has passed. libsecret's calls honour the cancellable at every D-Bus round
// trip, so a provider that never answers ends the call at the limit.
class CallBound {
public:
    explicit CallBound(std::chrono::milliseconds limit)
        : context_(g_main_context_new()), cancellable_(g_cancellable_new()) {
        g_main_context_push_thread_default(context_.get());
        const auto ms = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, G_MAXUINT);
        timeout_.reset(g_timeout_source_new(static_cast<guint>(ms)));
        g_source_set_callback(timeout_.get(), cancel, cancellable_.get(), nullptr);
        g_source_attach(timeout_.get(), context_.get());
    }
    ~CallBound() {
        timeout_.reset();
        g_main_context_pop_thread_default(context_.get());
    }
    CallBound(const CallBound&) = delete;
    CallBound& operator=(const CallBound&) = delete;

    // Starts one asynchronous call, given the cancellable, the completion callback and its
    // data, and iterates the context until it completes; gives the call's result.
    template <class Start>
    GObjectPtr<GAsyncResult> run(Start start) {
        GAsyncResult* result = nullptr;
        start(cancellable_.get(), on_done, &result);
        while (result == nullptr) g_main_context_iteration(context_.get(), TRUE);
        return GObjectPtr<GAsyncResult>(result);
    }

    // The display text of a failed call: ours when the bound ran out, else the store's.
    std::string describe(const GError* error) const {
        if (g_cancellable_is_cancelled(cancellable_.get())) return TIMED_OUT;
        if (error != nullptr && error->message != nullptr) return error->message;
        return "the secret store failed";
    }

private:
    static gboolean cancel(gpointer cancellable) {
        g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
        return G_SOURCE_REMOVE;
    }
    static void on_done(GObject*, GAsyncResult* result, gpointer slot) {
        *static_cast<GAsyncResult**>(slot) = static_cast<GAsyncResult*>(g_object_ref(result));
    }

    std::unique_ptr<GMainContext, ContextUnref> context_;
    GObjectPtr<GCancellable> cancellable_;
    std::unique_ptr<GSource, SourceUnref> timeout_;
};

// Valid UTF-8, NUL bytes included (GLib's check stops at a NUL, so the runs between them are
// checked one by one).
bool is_utf8(std::string_view bytes) {
    for (;;) {
        const auto nul = bytes.find('\0');
        const auto run = bytes.substr(0, nul);
        if (!g_utf8_validate(run.data(), static_cast<gssize>(run.size()), nullptr)) return false;
        if (nul == std::string_view::npos) return true;
        bytes.remove_prefix(nul + 1);
    }
}

SecretError failed(std::string message) { return {SecretError::Kind::Failed, std::move(message)}; }

// One operation's view of the store: the service connection and the entry's items.
class Session {
public:
    Session(const Entry& entry, std::chrono::milliseconds limit) : entry_(entry), bound_(limit) {}

    Result<void, SecretError> connect() {
        auto done = bound_.run([](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, callback, data);
        });
        GError* raw = nullptr;
        service_.reset(secret_service_get_finish(done.get(), &raw));
        GErrorPtr error(raw);
        if (!service_) return fail(failed(bound_.describe(error.get())));
        return {};
    }

    Result<ItemList, SecretError> find_items(bool load_secrets) {
        Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                            const_cast<char*>(entry_.service().c_str()));
        g_hash_table_insert(attributes.get(), const_cast<char*>("username"),
                            const_cast<char*>(entry_.account().c_str()));
        auto flags = static_cast<SecretSearchFlags>(
            SECRET_SEARCH_ALL | (load_secrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE));
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_search(service_.get(), entry_schema(), attributes.get(), flags, cancellable,
                                  callback, data);
        });
        GError* raw = nullptr;
        ItemList items(secret_service_search_finish(service_.get(), done.get(), &raw));
        GErrorPtr error(raw);
        if (error) return fail(failed(bound_.describe(error.get())));
        return items;
    }

    // A locked default collection hides its items: "no entry" cannot be told then.
    Result<void, SecretError> require_default_unlocked() {
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_collection_for_alias(service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                        cancellable, callback, data);
        });
        GError* raw = nullptr;
        GObjectPtr<SecretCollection> collection(secret_collection_for_alias_finish(done.get(), &raw));
        GErrorPtr error(raw);
        if (error) return fail(failed(bound_.describe(error.get())));
        if (collection && secret_collection_get_locked(collection.get())) return fail(failed(LOCKED));
        return {};
    }

    SecretService* service() const { return service_.get(); }
    CallBound& bound() { return bound_; }

private:
    const Entry& entry_;
    CallBound bound_;
    GObjectPtr<SecretService> service_;
};

SecretItem* first_unlocked(GList* items) {
    for (GList* node = items; node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (!secret_item_get_locked(item)) return item;
    }
    return nullptr;
}

}  // namespace

Entry::Entry(std::string service, std::string account, std::string label,
             std::chrono::milliseconds call_timeout)
    : service_(std::move(service)),
      account_(std::move(account)),
      label_(std::move(label)),
      call_timeout_(call_timeout) {}

Result<Entry> Entry::open(std::string service, std::string account, std::string label,
                          std::chrono::milliseconds call_timeout) {
    if (service.empty() || account.empty()) return fail("secret entry needs a service and an account");
    if (label.empty()) label = service;
    return Entry(std::move(service), std::move(account), std::move(label), call_timeout);
}

Result<std::string, SecretError> Entry::get() const {
    Session session(*this, call_timeout_);
    if (auto connected = session.connect(); !connected) return fail(connected.error());
    auto items = session.find_items(true);
    if (!items) return fail(items.error());
    if (SecretItem* item = first_unlocked(items->get())) {
        ValuePtr value(secret_item_get_secret(item));
        if (!value) return fail(failed("the secret store gave no secret"));
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        std::string secret(bytes, length);
        // The entry holds a text: bytes that are not one are a failure, not a missing entry.
        if (!is_utf8(secret)) return fail(failed(NOT_TEXT));
        return secret;
    }
    if (items->get() != nullptr) return fail(failed(LOCKED));
    if (auto unlocked = session.require_default_unlocked(); !unlocked) return fail(unlocked.error());
    return fail(SecretError{SecretError::Kind::NoEntry, "no such entry"});
}

Status Entry::set(std::string_view secret) const {
    Session session(*this, call_timeout_);
    if (auto connected = session.connect(); !connected) return fail(connected.error().message);
    auto items = session.find_items(false);
    if (!items) return fail(items.error().message);
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;
    if (SecretItem* item = first_unlocked(items->get())) {
        // Keep the item that other clients know; only its secret changes.
        auto done = session.bound().run([&](GCancellable* cancellable, GAsyncReadyCallback callback,
                                            gpointer data) {
            secret_item_set_secret(item, value.get(), cancellable, callback, data);
        });
        secret_item_set_secret_finish(item, done.get(), &raw);
    } else {
        if (items->get() != nullptr) return fail(LOCKED);
        if (auto unlocked = session.require_default_unlocked(); !unlocked) {
            return fail(unlocked.error().message);
        }
        Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                            const_cast<char*>(service_.c_str()));
        g_hash_table_insert(attributes.get(), const_cast<char*>("username"),
                            const_cast<char*>(account_.c_str()));
        auto done = session.bound().run([&](GCancellable* cancellable, GAsyncReadyCallback callback,
                                            gpointer data) {
            secret_service_store(session.service(), entry_schema(), attributes.get(),
                                 SECRET_COLLECTION_DEFAULT, label_.c_str(), value.get(), cancellable,
                                 callback, data);
        });
        secret_service_store_finish(session.service(), done.get(), &raw);
    }
    GErrorPtr error(raw);
    if (error) return fail(session.bound().describe(error.get()));
    return {};
}

Result<void, SecretError> Entry::remove() const {
    Session session(*this, call_timeout_);
    if (auto connected = session.connect(); !connected) return fail(connected.error());
    auto items = session.find_items(false);
    if (!items) return fail(items.error());
    if (items->get() == nullptr) {
        if (auto unlocked = session.require_default_unlocked(); !unlocked) return fail(unlocked.error());
        return fail(SecretError{SecretError::Kind::NoEntry, "no such entry"});
    }
    for (GList* node = items->get(); node != nullptr; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem*>(node->data))) return fail(failed(LOCKED));
    }
    for (GList* node = items->get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        auto done = session.bound().run([&](GCancellable* cancellable, GAsyncReadyCallback callback,
                                            gpointer data) {
            secret_item_delete(item, cancellable, callback, data);
        });
        GError* raw = nullptr;
        secret_item_delete_finish(item, done.get(), &raw);
        GErrorPtr error(raw);
        if (error) return fail(failed(session.bound().describe(error.get())));
    }
    return {};
}

}  // namespace ovrin::secret
