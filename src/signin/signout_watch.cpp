#include "signin/signout_watch.h"

#include <thread>

#include "shared_folder.h"
#include "signout_marker.h"
#include "signin_context.h"
#include "signin_jobs.h"
#include "signin_log.h"
#include "start_handoff.h"
#include "ovrin/url.h"

namespace ovrin::app {

std::atomic<std::int64_t> last_signed_out_at{0};

namespace {

// Claims `marker` when it is newer than the value held. The compare and the store are one
// step, so two checks running at once never both act on the same marker.
bool claim_marker(std::int64_t marker) {
    std::int64_t held = last_signed_out_at.load();
    while (marker > held) {
        if (last_signed_out_at.compare_exchange_weak(held, marker)) return true;
    }
    return false;
}

}  // namespace

bool check_signed_out_elsewhere(shell::Window& window, const std::string& return_address) {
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

void signout_watch_loop(shell::Window window, std::string return_address) {
    do {
        std::this_thread::sleep_for(SIGNOUT_POLL_INTERVAL);
    } while (check_signed_out_elsewhere(window, return_address));
}

void on_main_window_event(shell::Window& window, const std::string& return_address,
                          const shell::WindowEvent& event) {
    if (event.kind == shell::WindowEvent::Kind::Focused && event.focused) {
        (void)check_signed_out_elsewhere(window, return_address);
    }
}

}  // namespace ovrin::app
