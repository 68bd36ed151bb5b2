// The displays on which dialogs are placed.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "host/graphics_port.h"

namespace kv {

using DisplayDevice = const struct DisplayDeviceRecord*;

// clang-format off
inline constexpr GraphicsRoutine<0xB0, DisplayDevice()> HostGetMainDisplayDevice;
inline constexpr GraphicsRoutine<0xB1, DisplayDevice()> HostGetDisplayDevice;
inline constexpr GraphicsRoutine<0xB2, void(DisplayDevice)> HostSetDisplayDevice;
inline constexpr GraphicsRoutine<0xB3, void(DisplayDevice, Rect*)> HostGetDisplayDeviceRect;
inline constexpr GraphicsRoutine<0xB4, int16_t()> HostGetMenuBarHeight;
// The free area of the deepest display. The device may be null.
inline constexpr GraphicsRoutine<0xB5, Status(DisplayDevice*, Rect*)> HostGetBestDeviceRect;
// clang-format on

// Makes the main display the current one while it lives.
class CurrentMainDisplay {
 public:
  CurrentMainDisplay() : saved_(HostGetDisplayDevice()) { HostSetDisplayDevice(HostGetMainDisplayDevice()); }
  CurrentMainDisplay(const CurrentMainDisplay&) = delete;
  CurrentMainDisplay& operator=(const CurrentMainDisplay&) = delete;
  ~CurrentMainDisplay() { HostSetDisplayDevice(saved_); }

 private:
  DisplayDevice saved_;
};

}  // namespace kv
