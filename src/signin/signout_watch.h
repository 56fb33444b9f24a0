// Follows sign-outs made elsewhere (other apps, other processes, the command line): when the
// shared sign-out marker moves on, window `main` loses its web sign-in and goes back to its
// start address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "ovrin/shell/shell.h"
#include "ovrin/url.h"
#include "shared_folder.h"
#include "signin_log.h"
#include "signout_marker.h"

namespace ovrin::app {

// The marker value last taken into account (milliseconds since the epoch), process-wide.
extern std::atomic<std::int64_t> last_signed_out_at;

inline constexpr std::chrono::milliseconds SIGNOUT_POLL_INTERVAL{1500};
inline constexpr std::size_t SIGNOUT_WATCH_STACK_SIZE = 2 * 1024 * 1024;

// Claims `marker` when it is newer than last_signed_out_at. The compare and the store are one
// step, so two checks running at once never both act on the same marker.
bool claim_marker(std::int64_t marker);

// Acts once on a marker newer than last_signed_out_at. True while the window still answers
// (or the navigation it ordered was accepted); false ends the watcher. `WindowT` is the
// shell's window; tests give a stand-in with the same three operations.
template <class WindowT>
bool check_signed_out_elsewhere(WindowT& window, const std::string& return_address) {
    std::int64_t marker = signin::read_signed_out_at(signin::shared_signin_dir());
    if (claim_marker(marker)) {
        signin::signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
        (void)window.clear_all_browsing_data();
        if (auto address = url::Url::parse(return_address)) {
            return window.navigate(*address).ok();
        }
    }
    return window.current_url().ok();
}

// The watcher thread's body: a check every SIGNOUT_POLL_INTERVAL until one answers false.
template <class WindowT>
void signout_watch_loop(WindowT window, std::string return_address) {
    do {
        std::this_thread::sleep_for(SIGNOUT_POLL_INTERVAL);
    } while (check_signed_out_elsewhere(window, return_address));
}

// Starts the watcher thread for window `main`: detached, on a stack of
// SIGNOUT_WATCH_STACK_SIZE. False when the thread cannot be created.
bool start_signout_watch(shell::Window window, std::string return_address);

// Runs `body` on a new detached thread with a stack of `stack_size` bytes (std::thread cannot
// set one). False when the thread cannot be created; `body` then never runs.
bool spawn_detached_thread(std::size_t stack_size, std::function<void()> body);

// The window-event handler of window `main`: a focus gain checks at once.
void on_main_window_event(shell::Window& window, const std::string& return_address,
                          const shell::WindowEvent& event);

}  // namespace ovrin::app
