// The live state of the keyboard and the mouse, the cursor, and the host's colour picker.
#pragma once

#include <array>
#include <cstdint>

#include "base/four_cc.h"
#include "base/pstring.h"
#include "host/events.h"
#include "host/graphics_port.h"
#include "host/memory.h"

namespace kv {

// One bit for each key.
using KeyMap = std::array<uint8_t, 16>;

struct ModifierKey {
  uint16_t modifier;
  uint8_t byte;
  uint8_t mask;
};
inline constexpr ModifierKey kModifierKeys[] = {
    {kCommandKey, 6, 0x80}, {kShiftKey, 7, 0x1}, {kOptionKey, 7, 0x4}, {kControlKey, 7, 0x8}};

inline constexpr uint8_t kLeftArrowCharacter = 28;
inline constexpr uint8_t kRightArrowCharacter = 29;

inline constexpr uint16_t kClickOrKeyEvents = 0xA;  // a mask with one bit for each EventKind

inline constexpr int16_t kArrowCursor = 0;
inline constexpr int16_t kBusyCursor = 4;
inline constexpr FourCC kCursorResource = "CURS"_4cc;

template <uint16_t Index, class Signature>
using EventRoutine = HostRoutine<HostGroup::Events, Index, Signature>;

// clang-format off
inline constexpr EventRoutine<0x30, void(KeyMap*)> HostGetKeyMap;
inline constexpr EventRoutine<0x31, void(Point* onScreen)> HostGetMouse;
inline constexpr EventRoutine<0x32, bool()> HostIsMouseStillDown;
inline constexpr EventRoutine<0x33, bool(uint16_t mask)> HostIsEventAvailable;
inline constexpr EventRoutine<0x34, void(uint32_t ticks)> HostDelay;

inline constexpr GraphicsRoutine<0x88, void(int16_t id)> HostSetStandardCursor;
inline constexpr GraphicsRoutine<0x89, void(Handle cursorResource)> HostSetCursor;
// False when the user cancels.
inline constexpr GraphicsRoutine<0x8A, bool(Point where, const PString& prompt, const RgbColor& current, RgbColor* chosen)> HostPickColor;
// clang-format on

// Shows the busy cursor, and the arrow when it ends.
struct BusyCursor {
  BusyCursor() { HostSetStandardCursor(kBusyCursor); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
  ~BusyCursor() { HostSetStandardCursor(kArrowCursor); }
};

// The modifier keys that are down now, as an event reports them.
inline uint16_t HeldModifiers() {
  KeyMap keys{};
  HostGetKeyMap(&keys);
  uint16_t held = 0;
  for (const ModifierKey& key : kModifierKeys) {
    if (keys[key.byte] & key.mask) held |= key.modifier;
  }
  return held;
}

}  // namespace kv
