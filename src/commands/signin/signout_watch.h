// Follows sign-outs made elsewhere (other apps, other processes, the command line): when the
// shared sign-out marker moves on, window `main` loses its web sign-in and goes back to its
// start address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ovrin/shell/shell.h"
#include "ovrin/signin/log.h"
#include "ovrin/signin/shared_folder.h"
#include "ovrin/url.h"

namespace ovrin::app {

inline constexpr std::chrono::milliseconds SIGNOUT_POLL_INTERVAL{1500};
inline constexpr std::size_t SIGNOUT_WATCH_STACK_SIZE = 2 * 1024 * 1024;

// The watch of window `main`: the marker value last taken into account (milliseconds since the
// epoch) and the address the window goes back to. Setup makes one and puts it in the shell's
// managed state (this app's own sign-out takes its marker there); the watcher thread and the
// focus handler hold it too, so it lives as long as the last of them.
class SignoutWatcher {
public:
    explicit SignoutWatcher(std::string return_address) : return_address_(std::move(return_address)) {}

    // Takes `marker` into account without acting on it: the marker found at start, and the
    // one this app's own sign-out left.
    void take(std::int64_t marker) { last_signed_out_at_.store(marker); }
    std::int64_t taken() const { return last_signed_out_at_.load(); }

    // Claims `marker` when it is newer than the one taken. The compare and the store are one
    // step, so two checks running at once never both act on the same marker.
    bool claim(std::int64_t marker) {
        std::int64_t held = last_signed_out_at_.load();
        while (marker > held) {
            if (last_signed_out_at_.compare_exchange_weak(held, marker)) return true;
        }
        return false;
    }

    // Acts once on a newer marker. True while the window still answers (or the navigation it
    // ordered was accepted); false ends the watcher. `WindowT` is the shell's window; tests
    // give a stand-in with the same three operations.
    template <class WindowT>
    bool check(WindowT& window) {
        std::int64_t marker = signin::read_signed_out_at(signin::shared_signin_dir());
        if (claim(marker)) {
            signin::signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
            (void)window.clear_all_browsing_data();
            if (auto address = url::Url::parse(return_address_)) {
                return window.navigate(*address).ok();
            }
        }
        return window.current_url().ok();
    }

    // The watcher thread's body: a check every SIGNOUT_POLL_INTERVAL until one answers false.
    template <class WindowT>
    void run(WindowT window) {
        do {
            std::this_thread::sleep_for(SIGNOUT_POLL_INTERVAL);
        } while (check(window));
    }

private:
    const std::string return_address_;
    std::atomic<std::int64_t> last_signed_out_at_{0};
};

// Starts the watcher thread for window `main`: detached, on a stack of
// SIGNOUT_WATCH_STACK_SIZE, holding `watcher` until it ends. False when the thread cannot be
// created.
bool start_signout_watch(std::shared_ptr<SignoutWatcher> watcher, shell::Window window);

// Runs `body` on a new detached thread with a stack of `stack_size` bytes (std::thread cannot
// set one). False when the thread cannot be created; `body` then never runs.
bool spawn_detached_thread(std::size_t stack_size, std::function<void()> body);

// The window-event handler of window `main`: a focus gain checks at once.
void on_main_window_event(SignoutWatcher& watcher, shell::Window& window, const shell::WindowEvent& event);

}  // namespace ovrin::app
