// The stand-in has no letter shapes. A port remembers the last text drawn into it, and how it would look.
#pragma once

#include <optional>
#include <string>

#include "host/text_style.h"
#include "standin/controls.h"

namespace kv::standin {

struct DrawnText {
  std::string text;
  Rect box;
  int16_t justification = kJustifyLeft;
  TextStyle style;
  RgbColor foreground;
  RgbColor background;
};

// Of the current port, which then forgets it.
inline constexpr ControlRoutine<0xC0, void(std::optional<DrawnText>*)> StandInTakeDrawnText;

}  // namespace kv::standin
