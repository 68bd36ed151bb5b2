// Graphics ports: what drawing goes to. Windows, dialogs and off-screen worlds are ports, and each thread
// has a current one.
#pragma once

#include <cstdint>

#include "host/host_routine.h"

namespace kv {

using GraphicsPort = struct GraphicsPortRecord*;

struct RgbColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;

  bool operator==(const RgbColor&) const = default;
};

inline constexpr RgbColor kBlack{0, 0, 0};
inline constexpr RgbColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

template <uint16_t Index, class Signature>
using GraphicsRoutine = HostRoutine<HostGroup::Graphics, Index, Signature>;

inline constexpr GraphicsRoutine<0x01, GraphicsPort()> HostGetGraphicsPort;
inline constexpr GraphicsRoutine<0x02, void(GraphicsPort)> HostSetGraphicsPort;
inline constexpr GraphicsRoutine<0x03, void(RgbColor*)> HostGetForegroundColor;
inline constexpr GraphicsRoutine<0x04, void(const RgbColor&)> HostSetForegroundColor;
inline constexpr GraphicsRoutine<0x05, void(RgbColor*)> HostGetBackgroundColor;
inline constexpr GraphicsRoutine<0x06, void(const RgbColor&)> HostSetBackgroundColor;
// One of the eight standard colours, by its number.
inline constexpr GraphicsRoutine<0x07, void(int32_t color)> HostSetForegroundStandardColor;

inline constexpr int32_t kStandardWhite = 30;
inline constexpr int32_t kStandardBlack = 33;
inline constexpr int32_t kStandardYellow = 69;
inline constexpr int32_t kStandardMagenta = 137;
inline constexpr int32_t kStandardRed = 205;
inline constexpr int32_t kStandardCyan = 273;
inline constexpr int32_t kStandardGreen = 341;
inline constexpr int32_t kStandardBlue = 409;

// Makes a port the current one while it lives.
class CurrentPort {
 public:
  explicit CurrentPort(GraphicsPort port) : saved_(HostGetGraphicsPort()) { HostSetGraphicsPort(port); }
  CurrentPort(const CurrentPort&) = delete;
  CurrentPort& operator=(const CurrentPort&) = delete;
  ~CurrentPort() { HostSetGraphicsPort(saved_); }

 private:
  GraphicsPort saved_;
};

// Has the current port draw in two colours while it lives.
class PortColors {
 public:
  PortColors(const RgbColor& foreground, const RgbColor& background) {
    HostGetForegroundColor(&foreground_);
    HostGetBackgroundColor(&background_);
    HostSetForegroundColor(foreground);
    HostSetBackgroundColor(background);
  }
  PortColors(const PortColors&) = delete;
  PortColors& operator=(const PortColors&) = delete;
  ~PortColors() {
    HostSetForegroundColor(foreground_);
    HostSetBackgroundColor(background_);
  }

 private:
  RgbColor foreground_;
  RgbColor background_;
};

}  // namespace kv
