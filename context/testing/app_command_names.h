// The names the program's command registry hands to the context, in its order: what the
// context's tests build the application's manifest and capability from. The program's own
// tests check that its registry hands over exactly these.
#pragma once

#include <array>
#include <string_view>

namespace ovrin::context::test_support {

// clang-format off
inline constexpr std::array<std::string_view, 20> APP_COMMAND_NAMES = {
    "ovrin_app_ready", "ovrin_gate_open", "ovrin_gate_show", "ovrin_open_app_window",
    "ovrin_open_window", "ovrin_window_ctl",
    "tts_available", "tts_speak", "tts_stop",
    "ovrin_update_begin", "ovrin_update_chunk", "ovrin_update_install",
    "ovrin_signin_forget", "ovrin_signin_forget_here", "ovrin_signin_mint", "ovrin_signin_share",
    "ovrin_signin_state",
    // Granted, but no handler takes them.
    "veyd_devtools", "veyd_private_window", "veyd_set_options",
};
// clang-format on

}  // namespace ovrin::context::test_support
