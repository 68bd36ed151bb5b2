// What every kind of graphics port has.
#pragma once

#include "base/geometry.h"
#include "host/graphics_port.h"
#include "standin/graphics/drawn_text.h"

namespace kv {

struct GraphicsPortRecord {
  GraphicsPortRecord() = default;
  GraphicsPortRecord(const GraphicsPortRecord&) = delete;
  GraphicsPortRecord& operator=(const GraphicsPortRecord&) = delete;
  // A port that is current when it ends leaves none current.
  virtual ~GraphicsPortRecord();

  // The world that takes the port's pixels, if it is not the port itself. May be null.
  virtual GraphicsPort surface() { return this; }

  Rect bounds;
  RgbColor foreground = kBlack;
  RgbColor background = kWhite;
  TextStyle textStyle;
  std::optional<standin::DrawnText> lastText;
};

namespace standin {

// This thread's current port or, while it has none, one whose drawing goes nowhere.
GraphicsPortRecord& ThePort();

}  // namespace standin
}  // namespace kv
