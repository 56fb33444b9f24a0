// Owners of the GLib and GObject handles the shell holds, the data it hands to C callbacks, and
// signal connections that own their handler. Every hand-written unref, free and delete of
// callback data lives here (and in glib_owners.h) and nowhere else in the shell. GLib alone: the
// page extension, which cannot include the UI process's WebKit header, uses them too.
#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ovrin::shell::detail {

// A deleter that calls a C free function, skipping null.
template <auto Free>
struct FreeWith {
    template <class T>
    void operator()(T* handle) const {
        if (handle) Free(handle);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, FreeWith<&g_object_unref>>;
using BytesPtr = std::unique_ptr<GBytes, FreeWith<&g_bytes_unref>>;
using CharsPtr = std::unique_ptr<gchar, FreeWith<&g_free>>;
using MainContextPtr = std::unique_ptr<GMainContext, FreeWith<&g_main_context_unref>>;
using MainLoopPtr = std::unique_ptr<GMainLoop, FreeWith<&g_main_loop_unref>>;

// A new owner of an object someone else holds (the call's result is "transfer none").
template <class T>
GObjectPtr<T> add_ref(T* object) {
    return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Receives a GError through a call's out parameter and frees it:
//   OwnedError error; if (!g_call(..., error.out())) use(error.message_or("..."));
class OwnedError {
public:
    OwnedError() = default;
    OwnedError(const OwnedError&) = delete;
    OwnedError& operator=(const OwnedError&) = delete;
    ~OwnedError() { clear(); }

    GError** out() {
        clear();
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }
    const GError* get() const { return error_; }
    std::string message_or(std::string_view fallback) const {
        return error_ && error_->message ? std::string(error_->message) : std::string(fallback);
    }

private:
    void clear() {
        if (error_) g_error_free(std::exchange(error_, nullptr));
    }
    GError* error_ = nullptr;
};

// A value handed to a C callback as its data. `make` moves it to the heap; the matching
// destroy notify frees it; a one-shot callback without a destroy notify takes it back.
template <class T>
struct Boxed {
    static gpointer make(T value) { return new T(std::move(value)); }
    static T& of(gpointer data) { return *static_cast<T*>(data); }
    static void destroy(gpointer data) { delete static_cast<T*>(data); }
    static void destroy_closure(gpointer data, GClosure*) { destroy(data); }
    static std::unique_ptr<T> take(gpointer data) {
        return std::unique_ptr<T>(static_cast<T*>(data));
    }
};

// Bytes that keep `text` alive, without a copy.
inline BytesPtr bytes_of(std::string text) {
    const gsize size = text.size();
    auto* held = static_cast<std::string*>(Boxed<std::string>::make(std::move(text)));
    return BytesPtr(
        g_bytes_new_with_free_func(held->data(), size, &Boxed<std::string>::destroy, held));
}

namespace glib_owners_detail {
using Task = std::function<void()>;

inline gboolean run_task_once(gpointer data) {
    try {
        Boxed<Task>::of(data)();
    } catch (...) {
        // Nothing may unwind into GLib.
    }
    return G_SOURCE_REMOVE;
}
}  // namespace glib_owners_detail

// Runs `fn` once on the loop of `context` (see g_main_context_invoke_full).
inline void invoke_once(GMainContext* context, int priority, std::function<void()> fn) {
    using namespace glib_owners_detail;
    g_main_context_invoke_full(context, priority, &run_task_once, Boxed<Task>::make(std::move(fn)),
                               &Boxed<Task>::destroy);
}

// Runs `fn` once when the default loop is idle at `priority`.
inline void idle_once(int priority, std::function<void()> fn) {
    using namespace glib_owners_detail;
    g_idle_add_full(priority, &run_task_once, Boxed<Task>::make(std::move(fn)),
                    &Boxed<Task>::destroy);
}

// One signal handler's connection. It does not disconnect when dropped: the handler lives as
// long as its instance unless disconnect() is called. Safe to use after the instance is gone.
class SignalConnection {
public:
    SignalConnection() { g_weak_ref_init(&instance_, nullptr); }
    SignalConnection(gpointer instance, gulong id) : id_(id) {
        g_weak_ref_init(&instance_, instance);
    }
    SignalConnection(SignalConnection&& other) noexcept : id_(std::exchange(other.id_, 0)) {
        GObjectPtr<GObject> instance(static_cast<GObject*>(g_weak_ref_get(&other.instance_)));
        g_weak_ref_init(&instance_, instance.get());
        g_weak_ref_set(&other.instance_, nullptr);
    }
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            GObjectPtr<GObject> instance(static_cast<GObject*>(g_weak_ref_get(&other.instance_)));
            g_weak_ref_set(&instance_, instance.get());
            g_weak_ref_set(&other.instance_, nullptr);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { g_weak_ref_clear(&instance_); }

    bool connected() const {
        GObjectPtr<GObject> instance(static_cast<GObject*>(g_weak_ref_get(&instance_)));
        return instance && id_ != 0 && g_signal_handler_is_connected(instance.get(), id_);
    }
    // Disconnects the handler, which frees it; nothing happens when it is gone already.
    void disconnect() {
        GObjectPtr<GObject> instance(static_cast<GObject*>(g_weak_ref_get(&instance_)));
        if (instance && id_ != 0 && g_signal_handler_is_connected(instance.get(), id_))
            g_signal_handler_disconnect(instance.get(), id_);
        id_ = 0;
        g_weak_ref_set(&instance_, nullptr);
    }

private:
    mutable GWeakRef instance_;
    gulong id_ = 0;
};

namespace glib_owners_detail {

template <class Signature>
struct SignalThunk;

template <class R, class... A>
struct SignalThunk<R(A...)> {
    using Fn = std::function<R(A...)>;
    // An exception from the handler ends here: the signal then gets a zero answer (FALSE).
    static R call(A... args, gpointer data) noexcept {
        try {
            return Boxed<Fn>::of(data)(args...);
        } catch (...) {
        }
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

}  // namespace glib_owners_detail

// Connects `fn` to `signal` of `instance`. `Signature` is the C handler's without its last
// user-data parameter, e.g. gboolean(GtkWidget*, GdkEvent*). The connection owns `fn` and frees
// it when disconnected or when the instance is finalized.
template <class Signature, class F>
SignalConnection connect(gpointer instance, const char* signal, F&& fn) {
    using Thunk = glib_owners_detail::SignalThunk<Signature>;
    using Fn = typename Thunk::Fn;
    gpointer data = Boxed<Fn>::make(Fn(std::forward<F>(fn)));
    const gulong id = g_signal_connect_data(instance, signal, G_CALLBACK(&Thunk::call), data,
                                            &Boxed<Fn>::destroy_closure, GConnectFlags(0));
    // No such signal: GLib made no closure, so the handler is still ours to free.
    if (id == 0) Boxed<Fn>::destroy(data);
    return SignalConnection(id == 0 ? nullptr : instance, id);
}

}  // namespace ovrin::shell::detail
