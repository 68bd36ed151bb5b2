// What the user does, and what a window needs, as the host reports it to a dialog's filter.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "host/host_routine.h"

namespace kv {

enum class EventKind : uint16_t {
  Null = 0,
  MouseDown = 1,
  MouseUp = 2,
  KeyDown = 3,
  KeyUp = 4,
  AutoKey = 5,
  Update = 6,
  Activate = 8,
};

// EventRecord::modifiers.
inline constexpr uint16_t kCommandKey = 0x100;
inline constexpr uint16_t kShiftKey = 0x200;
inline constexpr uint16_t kOptionKey = 0x800;
inline constexpr uint16_t kControlKey = 0x1000;

inline constexpr uint8_t kEnterCharacter = 3;
inline constexpr uint8_t kBackspaceCharacter = 8;
inline constexpr uint8_t kTabCharacter = 9;
inline constexpr uint8_t kReturnCharacter = 13;
inline constexpr uint8_t kEscapeCharacter = 27;
inline constexpr uint8_t kDeleteCharacter = 127;

#pragma pack(push, 2)
struct EventRecord {
  bool isKeyPress() const { return what == EventKind::KeyDown || what == EventKind::AutoKey; }
  uint8_t character() const { return static_cast<uint8_t>(message); }
  uint8_t keyCode() const { return static_cast<uint8_t>(message >> 8); }
  bool isUpdateOf(const void* window) const {
    return what == EventKind::Update && message == reinterpret_cast<Slot>(window);
  }

  EventKind what = EventKind::Null;
  Slot message = 0;   // a key's code and character, or the window to update or activate
  uint32_t when = 0;  // ticks
  Point where;        // on the screen
  uint16_t modifiers = 0;
};
#pragma pack(pop)
KV_PIN_SIZE(EventRecord, 16);

inline constexpr HostRoutine<HostGroup::Events, 0x01, void(int16_t ticks)> HostBeep;

}  // namespace kv
