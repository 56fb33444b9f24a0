// The commands that act on windows: window control, further panel windows, a new process of
// the shell, the gates and the readiness call.
#pragma once

#include <optional>
#include <string>

#include "ovrin/result.h"
#include "ovrin/shell/shell.h"

namespace ovrin::app {

using shell::Json;

// Further panel windows: label cleaning and size clamps.
std::string further_window_label(const std::optional<std::string>& requested);

struct Size {
    double width;
    double height;
};
// `ovrin_window_ctl` "size" clamps (320..7680 × 240..4320).
Size window_ctl_size(std::optional<double> width, std::optional<double> height);
// `ovrin_open_window` clamps (480..7680 × 360..4320).
Size further_window_size(std::optional<double> width, std::optional<double> height);

// `ovrin_open_window` with label "main" once window `main` has closed.
inline constexpr const char* MAIN_WINDOW_CLOSED = "ovrin_open_window: window main has closed";

Result<Json> ovrin_window_ctl(shell::Window& window, const std::string& op,
                              std::optional<double> width, std::optional<double> height);
Result<Json> ovrin_open_window(shell::App& app, const std::string& url,
                               std::optional<double> width, std::optional<double> height,
                               const std::optional<std::string>& label,
                               const std::optional<std::string>& title);
Result<Json> ovrin_open_app_window(const std::string& url);
Result<Json> ovrin_gate_open(shell::Window& window);
Result<Json> ovrin_app_ready(shell::Window& window);

}  // namespace ovrin::app
