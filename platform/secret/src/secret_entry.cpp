#include "ovrin/secret/secret_entry.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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

// Cancels the calls of one operation once its time is up. libsecret's synchronous calls
// honour the cancellable at every D-Bus round trip.
class CallBound {
public:
    explicit CallBound(std::chrono::milliseconds limit)
        : cancellable_(g_cancellable_new()), timer_([this, limit] { watch(limit); }) {}
    ~CallBound() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        wake_.notify_all();
        timer_.join();
    }
    CallBound(const CallBound&) = delete;
    CallBound& operator=(const CallBound&) = delete;

    GCancellable* cancellable() const { return cancellable_.get(); }

    // The display text of a failed call: ours when the bound ran out, else the store's.
    std::string describe(const GError* error) const {
        if (g_cancellable_is_cancelled(cancellable_.get())) return TIMED_OUT;
        if (error != nullptr && error->message != nullptr) return error->message;
        return "the secret store failed";
    }

private:
    void watch(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, limit, [this] { return finished_; })) {
            g_cancellable_cancel(cancellable_.get());
        }
    }

    GObjectPtr<GCancellable> cancellable_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool finished_ = false;
    std::thread timer_;
};

SecretError failed(std::string message) { return {SecretError::Kind::Failed, std::move(message)}; }

// One operation's view of the store: the service connection and the entry's items.
class Session {
public:
    Session(const Entry& entry, std::chrono::milliseconds limit) : entry_(entry), bound_(limit) {}

    Result<void, SecretError> connect() {
        GError* raw = nullptr;
        service_.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, bound_.cancellable(), &raw));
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
        GError* raw = nullptr;
        ItemList items(secret_service_search_sync(service_.get(), entry_schema(), attributes.get(),
                                                  flags, bound_.cancellable(), &raw));
        GErrorPtr error(raw);
        if (error) return fail(failed(bound_.describe(error.get())));
        return items;
    }

    // A locked default collection hides its items: "no entry" cannot be told then.
    Result<void, SecretError> require_default_unlocked() {
        GError* raw = nullptr;
        GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
            service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, bound_.cancellable(),
            &raw));
        GErrorPtr error(raw);
        if (error) return fail(failed(bound_.describe(error.get())));
        if (collection && secret_collection_get_locked(collection.get())) return fail(failed(LOCKED));
        return {};
    }

    SecretService* service() const { return service_.get(); }
    const CallBound& bound() const { return bound_; }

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
        return std::string(bytes, length);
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
        secret_item_set_secret_sync(item, value.get(), session.bound().cancellable(), &raw);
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
        secret_service_store_sync(session.service(), entry_schema(), attributes.get(),
                                  SECRET_COLLECTION_DEFAULT, label_.c_str(), value.get(),
                                  session.bound().cancellable(), &raw);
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
        GError* raw = nullptr;
        secret_item_delete_sync(item, session.bound().cancellable(), &raw);
        GErrorPtr error(raw);
        if (error) return fail(failed(session.bound().describe(error.get())));
    }
    return {};
}

}  // namespace ovrin::secret
