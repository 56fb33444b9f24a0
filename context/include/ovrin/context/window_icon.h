// The default window icon: the 32x32 product icon as straight-alpha RGBA pixels, drawn when the
// program is built (the same picture as the bundle icon "32x32.png").
#pragma once

#include <cstdint>

#include "ovrin/shell/shell.h"

namespace ovrin::context {

inline constexpr std::uint32_t DEFAULT_WINDOW_ICON_SIZE = 32;
extern const std::uint8_t DEFAULT_WINDOW_ICON_PIXELS[4 * 32 * 32];

inline constexpr shell::RgbaImage DEFAULT_WINDOW_ICON{
    DEFAULT_WINDOW_ICON_PIXELS, DEFAULT_WINDOW_ICON_SIZE, DEFAULT_WINDOW_ICON_SIZE};

}  // namespace ovrin::context
