// Runs against a real Secret Service: see the registrations in this folder's CMakeLists.txt.
// Each suite expects the provider state that its name says.
#include "ovrin/secret/secret_entry.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ovrin::secret {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void require_mode(const char* mode) {
    const char* actual = std::getenv("OVRIN_SECRET_SERVICE_MODE");
    if (actual == nullptr || std::string(actual) != mode) {
        GTEST_SKIP() << "needs with-secret-service --" << mode;
    }
}

Entry entry(const std::string& service, std::chrono::milliseconds timeout = DEFAULT_CALL_TIMEOUT) {
    return Entry::open(service, "shared", "Test entry", timeout).value();
}

// Another client's item: a schema name of its own, the same two attributes.
void store_as_other_client(const std::string& service, const std::string& secret) {
    static const SecretSchema other = {
        "com.example.OtherApp",
        SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    GError* error = nullptr;
    ASSERT_TRUE(secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "other", secret.c_str(),
                                           nullptr, &error, "service", service.c_str(), "username",
                                           "shared", nullptr));
}

// Another client's item holding raw bytes, which need not be a text.
void store_bytes_as_other_client(const std::string& service, const std::string& bytes) {
    SecretService* store = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    ASSERT_NE(store, nullptr);
    SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>("shared"));
    GError* error = nullptr;
    EXPECT_TRUE(secret_service_store_sync(store, nullptr, attributes, SECRET_COLLECTION_DEFAULT, "other", value,
                                          nullptr, &error));
    if (error != nullptr) g_error_free(error);
    g_hash_table_unref(attributes);
    secret_value_unref(value);
    g_object_unref(store);
}

int items_with(const std::string& service) {
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>("shared"));
    GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr,
                                              nullptr);
    int count = static_cast<int>(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_hash_table_unref(attributes);
    return count;
}

TEST(unlocked, OpenNeedsServiceAndAccount) {
    EXPECT_FALSE(Entry::open("", "shared", "x").ok());
    EXPECT_FALSE(Entry::open("svc", "", "x").ok());
}

TEST(unlocked, MissingEntryIsToldApartFromFailure) {
    require_mode("unlocked");
    auto e = entry("test.missing");
    auto got = e.get();
    ASSERT_FALSE(got.ok());
    EXPECT_TRUE(got.error().no_entry());
    auto removed = e.remove();
    ASSERT_FALSE(removed.ok());
    EXPECT_TRUE(removed.error().no_entry());
}

TEST(unlocked, SetGetReplaceRemove) {
    require_mode("unlocked");
    auto e = entry("test.roundtrip");
    const std::string text = "{\"v\":1,\"name\":\"\xd8\xa7\xd9\x88\"}";
    ASSERT_TRUE(e.set(text).ok());
    EXPECT_EQ(e.get().value(), text);
    ASSERT_TRUE(e.set("second").ok());
    EXPECT_EQ(e.get().value(), "second");
    EXPECT_EQ(items_with("test.roundtrip"), 1);
    ASSERT_TRUE(e.remove().ok());
    EXPECT_TRUE(e.get().error().no_entry());
}

TEST(unlocked, SharesTheItemOfOtherClients) {
    require_mode("unlocked");
    store_as_other_client("test.shared", "from-other");
    auto e = entry("test.shared");
    EXPECT_EQ(e.get().value(), "from-other");
    ASSERT_TRUE(e.set("from-us").ok());
    EXPECT_EQ(items_with("test.shared"), 1);

    // What the command-line tool of the Secret Service finds is what we stored.
    std::string command = "secret-tool lookup service test.shared username shared";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[64] = {};
    size_t length = fread(buffer, 1, sizeof(buffer) - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(buffer, length), "from-us");
    ASSERT_TRUE(e.remove().ok());
    EXPECT_EQ(items_with("test.shared"), 0);
}

// The entry holds a text: bytes that are not UTF-8 cannot be read as one, and that is a failure
// of the store, never a missing entry. The item stays as it is.
TEST(unlocked, SecretThatIsNotUtf8IsAFailureAndStays) {
    require_mode("unlocked");
    struct Case {
        const char* name;
        std::string bytes;
        bool text;
    } cases[] = {
        {"stray byte", "{\"v\":1,\xff}", false},
        {"cut sequence", "abc\xd8", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"overlong", "\xc0\xaf", false},
        {"text with a NUL", std::string("a\0b\xd8\xa7", 5), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store_bytes_as_other_client("test.bytes", c.bytes);
        auto got = entry("test.bytes").get();
        if (c.text) {
            ASSERT_TRUE(got.ok()) << got.error().message;
            EXPECT_EQ(*got, c.bytes);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_FALSE(got.error().no_entry());
            EXPECT_EQ(got.error().message, "the stored secret is not UTF-8 text");
        }
        EXPECT_EQ(items_with("test.bytes"), 1);
    }
    ASSERT_TRUE(entry("test.bytes").remove().ok());
}

TEST(unlocked, UsableFromSeveralThreads) {
    require_mode("unlocked");
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &good] {
            auto e = entry("test.thread" + std::to_string(t));
            for (int i = 0; i < 5; ++i) {
                std::string value = std::to_string(t) + ":" + std::to_string(i);
                if (e.set(value).ok() && e.get().value_or("") == value) ++good[t];
            }
            (void)e.remove();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(good, std::vector<int>(4, 5));
}

// Locking cannot be undone without a prompt, so this stays the last test of its suite (tests
// run in the order they are defined).
TEST(unlocked, LockedCollectionIsAFailureNotAMissingEntry) {
    require_mode("unlocked");
    auto stored = entry("test.locked");
    ASSERT_TRUE(stored.set("kept").ok());
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr), 1);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);

    for (const char* service : {"test.locked", "test.never-stored"}) {
        SCOPED_TRACE(service);
        auto e = entry(service);
        auto got = e.get();
        ASSERT_FALSE(got.ok());
        EXPECT_FALSE(got.error().no_entry());
        auto removed = e.remove();
        ASSERT_FALSE(removed.ok());
        EXPECT_FALSE(removed.error().no_entry());
        EXPECT_FALSE(e.set("new").ok());
    }
}

// The provider's process on the session bus, or 0 when nobody owns the name.
pid_t provider_pid() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return 0;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    g_object_unref(bus);
    if (reply == nullptr) return 0;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return static_cast<pid_t>(pid);
}

// Starts a provider of our own on the test's bus, unlocked with the password of
// with-secret-service; gives its process once it answers with its default collection.
pid_t start_provider() {
    const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    GPid pid = 0;
    gint input = -1;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                           G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                  nullptr, nullptr, &pid, &input, nullptr, nullptr, nullptr)) {
        return 0;
    }
    const std::string password = "test-password";
    EXPECT_EQ(write(input, password.data(), password.size()), static_cast<ssize_t>(password.size()));
    close(input);
    for (int i = 0; i < 200 && provider_pid() != pid; ++i) std::this_thread::sleep_for(50ms);
    return provider_pid() == pid ? pid : 0;
}

// Ends the provider that owns the name and waits until the name has no owner.
void end_provider() {
    const pid_t pid = provider_pid();
    ASSERT_NE(pid, 0);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, WNOHANG);  // ours when we started it; with-secret-service reaps its own
    for (int i = 0; i < 200 && provider_pid() != 0; ++i) std::this_thread::sleep_for(50ms);
    ASSERT_EQ(provider_pid(), 0);
}

// A provider that goes away and comes back (a restarted keyring) serves the next calls, whether
// or not a call was made while it was away: the connection to the one that went is not kept.
TEST(restart, ProviderThatComesBackIsUsedAgain) {
    require_mode("unlocked");
    auto e = entry("test.restart");
    ASSERT_TRUE(e.set("kept").ok());
    ASSERT_EQ(e.get().value_or(""), "kept");

    ASSERT_NO_FATAL_FAILURE(end_provider());
    ASSERT_NE(start_provider(), 0) << "the provider did not come back";
    // A write first: the new connection has no session yet.
    auto replaced = e.set("replaced");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    auto back = e.get();
    ASSERT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(*back, "replaced");

    ASSERT_NO_FATAL_FAILURE(end_provider());
    auto start = Clock::now();
    auto gone = e.get();
    ASSERT_FALSE(gone.ok());
    EXPECT_FALSE(gone.error().no_entry());
    EXPECT_LT(Clock::now() - start, 3s);

    const pid_t last = start_provider();
    ASSERT_NE(last, 0) << "the provider did not come back";
    back = e.get();
    EXPECT_TRUE(back.ok()) << back.error().message;
    EXPECT_EQ(back.value_or(""), "replaced");
    EXPECT_TRUE(e.set("again").ok());
    EXPECT_EQ(e.get().value_or(""), "again");
    EXPECT_TRUE(e.remove().ok());
    kill(last, SIGKILL);
    waitpid(last, nullptr, 0);
}

TEST(no_provider, EveryCallFailsFast) {
    require_mode("no-provider");
    auto e = entry("test.none");
    auto start = Clock::now();
    auto got = e.get();
    ASSERT_FALSE(got.ok());
    EXPECT_FALSE(got.error().no_entry());
    EXPECT_FALSE(e.set("x").ok());
    auto removed = e.remove();
    ASSERT_FALSE(removed.ok());
    EXPECT_FALSE(removed.error().no_entry());
    EXPECT_LT(Clock::now() - start, 3s);
}

TEST(stalled, CallsEndAtTheirBound) {
    require_mode("stalled");
    auto e = entry("test.stalled", 1s);
    auto start = Clock::now();
    auto got = e.get();
    auto elapsed = Clock::now() - start;
    ASSERT_FALSE(got.ok());
    EXPECT_FALSE(got.error().no_entry());
    EXPECT_EQ(got.error().message, "the secret store did not answer in time");
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 3s);

    start = Clock::now();
    EXPECT_FALSE(e.set("x").ok());
    EXPECT_FALSE(e.remove().ok());
    EXPECT_LT(Clock::now() - start, 5s);
}

int thread_count() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// The bound is kept without a thread of its own: a stalled call runs on its caller's thread
// alone (where thread creation fails, a call must still answer).
TEST(stalled, TheBoundStartsNoThread) {
    require_mode("stalled");
    (void)entry("test.stalled", 300ms).get();  // GLib's own threads (the bus's worker) start here
    const int before = thread_count();
    int most = before;
    std::atomic<bool> done = false;
    std::thread caller([&] {
        (void)entry("test.stalled", 1s).get();
        done = true;
    });
    while (!done) {
        most = std::max(most, thread_count());
        std::this_thread::sleep_for(20ms);
    }
    caller.join();
    EXPECT_EQ(most, before + 1) << "threads besides the caller ran during the call";
}

TEST(stalled, DefaultBoundIsAFewSeconds) {
    require_mode("stalled");
    auto start = Clock::now();
    EXPECT_FALSE(entry("test.stalled").get().ok());
    EXPECT_LT(Clock::now() - start, DEFAULT_CALL_TIMEOUT + 2s);
}

}  // namespace
}  // namespace ovrin::secret
