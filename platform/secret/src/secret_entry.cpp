#include "ovrin/secret/secret_entry.h"

// The calls by object path (search, read, delete, the wire form of a secret) are the part of
// libsecret's API that it marks unstable; they have kept their form since 0.18.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <algorithm>
#include <memory>
#include <mutex>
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

struct StrvFree {
    void operator()(gchar** strv) const { g_strfreev(strv); }
};
using Paths = std::unique_ptr<gchar*[], StrvFree>;

struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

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

    bool expired() const { return g_cancellable_is_cancelled(cancellable_.get()); }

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

SecretError no_entry() { return {SecretError::Kind::NoEntry, "no such entry"}; }

constexpr const char* SERVICE_PATH = "/org/freedesktop/secrets";

const char* service_bus_name() {
    const char* name = g_getenv("SECRET_SERVICE_BUS_NAME");  // as libsecret itself reads it
    return name != nullptr ? name : "org.freedesktop.secrets";
}

// The process's one connection to the store, shared by every thread. Making one costs round
// trips, and its session a key exchange, more than the calls of an operation, so it is made on
// first use and kept until a call on it fails: a provider that went away and came back knows
// neither its session nor its bus name.
//
// The proxy neither loads properties nor subscribes to the service's signals: those would be
// delivered to the main context of the thread that happened to connect, which nobody iterates
// once its operation is over. Only the bus name's owner is watched, on that context too, so the
// proxy keeps addressing the owner it found; a new owner fails the next call, which makes a new
// connection.
class SharedService {
public:
    static SharedService& instance() {
        static auto* shared = new SharedService;  // never destroyed: threads may still use it at exit
        return *shared;
    }

    GObjectPtr<SecretService> current() {
        std::lock_guard lock(mutex_);
        return service_ ? ref(service_.get()) : nullptr;
    }

    // Keeps a new connection unless another thread has kept one meanwhile; gives the kept one.
    GObjectPtr<SecretService> keep(GObjectPtr<SecretService> fresh) {
        std::lock_guard lock(mutex_);
        if (!service_) service_ = std::move(fresh);
        return ref(service_.get());
    }

    // Drops a connection a call failed on, unless it was replaced already.
    void forget(SecretService* broken) {
        std::lock_guard lock(mutex_);
        if (service_.get() == broken) service_.reset();
    }

private:
    static GObjectPtr<SecretService> ref(SecretService* service) {
        return GObjectPtr<SecretService>(static_cast<SecretService*>(g_object_ref(service)));
    }

    std::mutex mutex_;
    GObjectPtr<SecretService> service_;
};

// One attempt of an operation: the shared connection (or a new one) and the calls on it, all
// within the operation's bound. A call that fails on a connection that was reused marks the
// attempt so that the operation tries once more on a new connection.
class Session {
public:
    Session(const Entry& entry, CallBound& bound) : entry_(entry), bound_(bound) {}

    Result<void, SecretError> connect() {
        service_ = SharedService::instance().current();
        if (service_) return {};
        auto done = bound_.run([](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            g_async_initable_new_async(
                SECRET_TYPE_SERVICE, G_PRIORITY_DEFAULT, cancellable, callback, data, "g-flags",
                static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES |
                                             G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS),
                "g-name", service_bus_name(), "g-bus-type", G_BUS_TYPE_SESSION, "g-object-path", SERVICE_PATH,
                "g-interface-name", "org.freedesktop.Secret.Service", "flags", SECRET_SERVICE_NONE, nullptr);
        });
        GError* raw = nullptr;
        GObjectPtr<GObject> source(g_async_result_get_source_object(done.get()));
        GObjectPtr<SecretService> fresh(
            SECRET_SERVICE(g_async_initable_new_finish(G_ASYNC_INITABLE(source.get()), done.get(), &raw)));
        GErrorPtr error(raw);
        if (!fresh) return fail(failed(bound_.describe(error.get())));
        fresh_ = true;
        service_ = SharedService::instance().keep(std::move(fresh));
        return {};
    }

    // The item paths with the entry's two attributes, unlocked and locked.
    struct Found {
        Paths unlocked;
        Paths locked;
        bool none() const { return unlocked[0] == nullptr && locked[0] == nullptr; }
    };

    // The attributes that address the entry; the texts stay the entry's own.
    Attributes entry_attributes() const {
        Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(attributes.get(), const_cast<char*>("service"),
                            const_cast<char*>(entry_.service().c_str()));
        g_hash_table_insert(attributes.get(), const_cast<char*>("username"),
                            const_cast<char*>(entry_.account().c_str()));
        return attributes;
    }

    Result<Found, SecretError> find_items() {
        Attributes attributes = entry_attributes();
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_search_for_dbus_paths(service(), entry_schema(), attributes.get(), cancellable,
                                                 callback, data);
        });
        GError* raw = nullptr;
        gchar** unlocked = nullptr;
        gchar** locked = nullptr;
        secret_service_search_for_dbus_paths_finish(service(), done.get(), &unlocked, &locked, &raw);
        Found found{Paths(unlocked), Paths(locked)};
        GErrorPtr error(raw);
        if (error) return fail(call_failed(error.get()));
        if (!found.unlocked) found.unlocked.reset(g_new0(gchar*, 1));
        if (!found.locked) found.locked.reset(g_new0(gchar*, 1));
        return found;
    }

    // The secret of one item; none when the store gave none.
    Result<ValuePtr, SecretError> read_secret(const char* item) {
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_get_secret_for_dbus_path(service(), item, cancellable, callback, data);
        });
        GError* raw = nullptr;
        ValuePtr value(secret_service_get_secret_for_dbus_path_finish(service(), done.get(), &raw));
        GErrorPtr error(raw);
        if (error) return fail(call_failed(error.get()));
        return value;
    }

    // Replaces the secret of one item, which keeps its label and attributes.
    Result<void, SecretError> write_secret(const char* item, SecretValue* value) {
        if (auto session = ensure_session(); !session) return fail(session.error());
        GVariant* encoded = secret_service_encode_dbus_secret(service(), value);
        if (encoded == nullptr) return fail(failed("the secret store has no session"));
        auto reply = call(item, "org.freedesktop.Secret.Item", "SetSecret", g_variant_new_tuple(&encoded, 1));
        if (!reply) return fail(reply.error());
        return {};
    }

    Result<void, SecretError> create_item(SecretValue* value) {
        Attributes attributes = entry_attributes();
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_store(service(), entry_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                 entry_.label().c_str(), value, cancellable, callback, data);
        });
        GError* raw = nullptr;
        secret_service_store_finish(service(), done.get(), &raw);
        GErrorPtr error(raw);
        if (error) return fail(call_failed(error.get()));
        return {};
    }

    Result<void, SecretError> delete_item(const char* item) {
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_delete_item_dbus_path(service(), item, cancellable, callback, data);
        });
        GError* raw = nullptr;
        secret_service_delete_item_dbus_path_finish(service(), done.get(), &raw);
        GErrorPtr error(raw);
        if (error) return fail(call_failed(error.get()));
        return {};
    }

    // A locked default collection hides its items: "no entry" cannot be told then.
    Result<void, SecretError> require_default_unlocked() {
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_read_alias_dbus_path(service(), "default", cancellable, callback, data);
        });
        GError* raw = nullptr;
        std::unique_ptr<gchar, decltype(&g_free)> collection(
            secret_service_read_alias_dbus_path_finish(service(), done.get(), &raw), g_free);
        GErrorPtr error(raw);
        if (error) return fail(call_failed(error.get()));
        if (!collection) return {};  // no default collection: nothing is hidden
        auto reply = call(collection.get(), "org.freedesktop.DBus.Properties", "Get",
                          g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"));
        if (!reply) return fail(reply.error());
        GVariant* raw_locked = nullptr;
        g_variant_get(reply->get(), "(v)", &raw_locked);
        VariantPtr locked(raw_locked);
        if (g_variant_is_of_type(locked.get(), G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(locked.get())) {
            return fail(failed(LOCKED));
        }
        return {};
    }

    SecretService* service() const { return service_.get(); }
    // A call to the provider failed on a connection made before this attempt.
    bool retry() const { return call_failed_ && !fresh_ && !bound_.expired(); }
    // Whether a call to the provider failed (the connection is then not kept).
    bool broken() const { return call_failed_; }

private:
    // The session that secrets travel in is opened on the first call that moves one (reading
    // and creating open it themselves): its key exchange costs more than the other calls of an
    // operation, and searching, or finding no entry, needs none.
    Result<void, SecretError> ensure_session() {
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            secret_service_ensure_session(service(), cancellable, callback, data);
        });
        GError* raw = nullptr;
        secret_service_ensure_session_finish(service(), done.get(), &raw);
        GErrorPtr error(raw);
        if (error) return fail(call_failed(error.get()));
        return {};
    }

    SecretError call_failed(const GError* error) {
        call_failed_ = true;
        return failed(bound_.describe(error));
    }

    // One method call on an object of the provider, addressed to the owner the connection found.
    Result<VariantPtr, SecretError> call(const char* path, const char* interface, const char* method,
                                         GVariant* parameters) {
        std::unique_ptr<gchar, decltype(&g_free)> owner(g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service())),
                                                        g_free);
        GDBusConnection* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service()));
        const char* destination = owner ? owner.get() : g_dbus_proxy_get_name(G_DBUS_PROXY(service()));
        auto done = bound_.run([&](GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
            g_dbus_connection_call(connection, destination, path, interface, method, parameters, nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, cancellable, callback, data);
        });
        GError* raw = nullptr;
        VariantPtr reply(g_dbus_connection_call_finish(connection, done.get(), &raw));
        GErrorPtr error(raw);
        if (error) return fail(call_failed(error.get()));
        return reply;
    }

    const Entry& entry_;
    CallBound& bound_;
    GObjectPtr<SecretService> service_;
    bool fresh_ = false;
    bool call_failed_ = false;
};

// Runs one operation within one bound: on the shared connection, and once more on a new
// connection when a call on the shared one failed (the provider may have been restarted).
template <class Operation>
auto run_bounded(const Entry& entry, std::chrono::milliseconds limit, Operation operation)
    -> decltype(operation(std::declval<Session&>())) {
    CallBound bound(limit);
    for (int attempt = 1;; ++attempt) {
        Session session(entry, bound);
        if (auto connected = session.connect(); !connected) return fail(connected.error());
        auto result = operation(session);
        if (!session.broken()) return result;
        SharedService::instance().forget(session.service());
        if (attempt == 2 || !session.retry()) return result;
    }
}

bool is_locked(const Session::Found& found) { return found.locked[0] != nullptr; }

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
    return run_bounded(*this, call_timeout_, [](Session& session) -> Result<std::string, SecretError> {
        auto found = session.find_items();
        if (!found) return fail(found.error());
        if (const char* item = found->unlocked[0]) {
            auto value = session.read_secret(item);
            if (!value) return fail(value.error());
            if (!*value) return fail(failed("the secret store gave no secret"));
            gsize length = 0;
            const gchar* bytes = secret_value_get(value->get(), &length);
            std::string secret(bytes, length);
            // The entry holds a text: bytes that are not one are a failure, not a missing entry.
            if (!is_utf8(secret)) return fail(failed(NOT_TEXT));
            return secret;
        }
        if (is_locked(*found)) return fail(failed(LOCKED));
        if (auto unlocked = session.require_default_unlocked(); !unlocked) return fail(unlocked.error());
        return fail(no_entry());
    });
}

Status Entry::set(std::string_view secret) const {
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    auto written = run_bounded(*this, call_timeout_, [&](Session& session) -> Result<void, SecretError> {
        auto found = session.find_items();
        if (!found) return fail(found.error());
        // Keep the item that other clients know; only its secret changes.
        if (const char* item = found->unlocked[0]) return session.write_secret(item, value.get());
        if (is_locked(*found)) return fail(failed(LOCKED));
        if (auto unlocked = session.require_default_unlocked(); !unlocked) return fail(unlocked.error());
        return session.create_item(value.get());
    });
    if (!written) return fail(written.error().message);
    return {};
}

Result<void, SecretError> Entry::remove() const {
    return run_bounded(*this, call_timeout_, [](Session& session) -> Result<void, SecretError> {
        auto found = session.find_items();
        if (!found) return fail(found.error());
        if (found->none()) {
            if (auto unlocked = session.require_default_unlocked(); !unlocked) return fail(unlocked.error());
            return fail(no_entry());
        }
        if (is_locked(*found)) return fail(failed(LOCKED));
        for (gchar** item = found->unlocked.get(); *item != nullptr; ++item) {
            if (auto deleted = session.delete_item(*item); !deleted) return fail(deleted.error());
        }
        return {};
    });
}

}  // namespace ovrin::secret
