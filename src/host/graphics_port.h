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

}  // namespace kv
