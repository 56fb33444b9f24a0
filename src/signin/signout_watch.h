// Follows sign-outs made elsewhere (other apps, other processes, the command line): when the
// shared sign-out marker moves on, window `main` loses its web sign-in and goes back to its
// start address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "ovrin/shell/shell.h"

namespace ovrin::app {

// The marker value last taken into account (milliseconds since the epoch), process-wide.
extern std::atomic<std::int64_t> last_signed_out_at;

inline constexpr std::chrono::milliseconds SIGNOUT_POLL_INTERVAL{1500};

// Acts once on a marker newer than last_signed_out_at. True while the window still answers
// (or the navigation it ordered was accepted); false ends the watcher.
bool check_signed_out_elsewhere(shell::Window& window, const std::string& return_address);

// The watcher thread's body: a check every SIGNOUT_POLL_INTERVAL until one answers false.
void signout_watch_loop(shell::Window window, std::string return_address);

// The window-event handler of window `main`: a focus gain checks at once.
void on_main_window_event(shell::Window& window, const std::string& return_address,
                          const shell::WindowEvent& event);

}  // namespace ovrin::app
