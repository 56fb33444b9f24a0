/*
 * Checks the owners of GLib handles and callback data against real GLib objects. Signal tests use
 * the "incoming" signal of a GSocketService, which can be emitted without a network connection.
 * Whether a handler or task has been freed is read from the use count of a shared_ptr it captured,
 * and whether an object has been freed from a weak reference.
 */
#include "glib_owners.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace ovrin::shell::detail {
namespace {

// "incoming" answers a gboolean and stops at the first handler that answers TRUE.
gboolean emit_incoming(GSocketService* service) {
    gboolean handled = FALSE;
    // The two nulls are the connection and its source object, which the handlers in these tests do
    // not read.
    g_signal_emit_by_name(service, "incoming", nullptr, nullptr, &handled);
    return handled;
}

using Incoming = gboolean(GSocketService*, GSocketConnection*, GObject*);

TEST(SignalConnection, RunsTheHandlerUntilDisconnectedAndThenFreesIt) {
    GObjectPtr<GSocketService> service(g_socket_service_new());
    // The value counts the handler's runs; the use count is 2 while the handler holds its copy and
    // 1 once it is freed.
    auto alive = std::make_shared<int>(0);
    auto connection =
        connect<Incoming>(service.get(), "incoming",
                          [alive](GSocketService*, GSocketConnection*, GObject*) -> gboolean {
                              ++*alive;
                              return TRUE;
                          });
    EXPECT_TRUE(connection.connected());
    EXPECT_TRUE(emit_incoming(service.get()));
    EXPECT_EQ(*alive, 1);
    EXPECT_EQ(alive.use_count(), 2);

    // Moving clears the source's id and weak reference, so only `moved` can still disconnect the
    // handler.
    SignalConnection moved = std::move(connection);
    EXPECT_FALSE(connection.connected());
    moved.disconnect();
    EXPECT_FALSE(moved.connected());
    EXPECT_FALSE(emit_incoming(service.get()));
    EXPECT_EQ(*alive, 1);
    // Disconnecting destroyed the closure, and its destroy notify deleted the boxed function with
    // the captured copy.
    EXPECT_EQ(alive.use_count(), 1);
}

TEST(SignalConnection, TheInstanceFreesItsHandlersAndOutlivedConnectionsStaySafe) {
    auto alive = std::make_shared<int>(0);
    SignalConnection connection;
    {
        GObjectPtr<GSocketService> service(g_socket_service_new());
        connection = connect<Incoming>(
            service.get(), "incoming",
            [alive](GSocketService*, GSocketConnection*, GObject*) { return TRUE; });
        EXPECT_EQ(alive.use_count(), 2);
    }
    // The block held the last reference to the service. Finalizing it dropped the handler, though
    // `connection` still exists.
    EXPECT_EQ(alive.use_count(), 1);
    EXPECT_FALSE(connection.connected());
    connection.disconnect();  // the instance is gone: nothing to do, and no crash
}

TEST(SignalConnection, AnExceptionStopsInTheThunkAndTheSignalGetsFalse) {
    GObjectPtr<GSocketService> service(g_socket_service_new());
    int later = 0;
    // The returned connection is dropped at once, which leaves the handler connected.
    connect<Incoming>(service.get(), "incoming",
                      [](GSocketService*, GSocketConnection*, GObject*) -> gboolean {
                          throw std::runtime_error("handler failed");
                      });
    connect<Incoming>(service.get(), "incoming",
                      [&later](GSocketService*, GSocketConnection*, GObject*) {
                          ++later;
                          return FALSE;
                      });
    // The thunk turns the exception into a zero answer, FALSE, so the emission goes on to the
    // second handler.
    EXPECT_FALSE(emit_incoming(service.get()));
    EXPECT_EQ(later, 1);  // the next handler still ran
}

TEST(GlibOwners, OwnersReleaseTheirHandles) {
    GWeakRef weak;
    g_weak_ref_init(&weak, nullptr);
    {
        GObjectPtr<GCancellable> owner(g_cancellable_new());
        g_weak_ref_set(&weak, owner.get());
        auto second = add_ref(owner.get());
        owner.reset();
        // g_weak_ref_get returns a strong reference, which needs an owner of its own or the object
        // would never be freed.
        GObjectPtr<GObject> still(static_cast<GObject*>(g_weak_ref_get(&weak)));
        EXPECT_NE(still, nullptr);  // the added reference keeps it
    }
    // `second` and `still` ended with the block, so the last reference is gone.
    EXPECT_EQ(g_weak_ref_get(&weak), nullptr);
    g_weak_ref_clear(&weak);

    const BytesPtr bytes = bytes_of(std::string(3000, 'x') + "end");
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    EXPECT_EQ(std::string(data, size), std::string(3000, 'x') + "end");

    OwnedError error;
    EXPECT_FALSE(error);
    EXPECT_EQ(error.message_or("fallback"), "fallback");
    // out() clears the slot before handing it out, as GLib expects an empty one.
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "first");
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "second");  // frees the first
    EXPECT_EQ(error.message_or("fallback"), "second");
}

TEST(GlibOwners, InvokeOnceRunsOnceAndKeepsExceptionsInside) {
    MainContextPtr context(g_main_context_new());
    auto alive = std::make_shared<int>(0);
    invoke_once(context.get(), G_PRIORITY_DEFAULT, [alive] {
        ++*alive;
        throw std::runtime_error("task failed");
    });
    // Not this thread's context: the call waits for its next iteration.
    while (g_main_context_pending(context.get())) g_main_context_iteration(context.get(), FALSE);
    // The task's source is removed even though it threw, so it ran once and its capture was
    // released.
    EXPECT_EQ(*alive, 1);
    EXPECT_EQ(alive.use_count(), 1);
}

}  // namespace
}  // namespace ovrin::shell::detail
