// The text and frames that dialogs draw into the current port.
#pragma once

#include <cstdint>

#include "base/geometry.h"
#include "base/pstring.h"
#include "host/graphics_port.h"

namespace kv {

inline constexpr int16_t kDialogFont = -1;
inline constexpr int16_t kSmallTextSize = 9;
inline constexpr int16_t kTextModePlain = 1;
inline constexpr int16_t kTextModeDimmed = 49;
inline constexpr int16_t kJustifyLeft = 0;

template <uint16_t Index, class Signature>
using TextDrawingRoutine = HostRoutine<HostGroup::TextDrawing, Index, Signature>;

// clang-format off
inline constexpr GraphicsRoutine<0x80, void(int16_t h, int16_t v)> HostMovePenTo;
inline constexpr GraphicsRoutine<0x81, void(const Rect&)> HostFrameRect;
inline constexpr GraphicsRoutine<0x82, void(Point*)> HostScreenPointToPort;
// Keeps drawing out of a rectangle, until the matching HostRestoreClip.
inline constexpr GraphicsRoutine<0x83, void(const Rect&)> HostExcludeFromClip;
inline constexpr GraphicsRoutine<0x84, void()> HostRestoreClip;
// Keeps drawing inside a rectangle, until the matching HostRestoreClip; an empty one stops all drawing.
inline constexpr GraphicsRoutine<0x85, void(const Rect&)> HostClipToRect;
// Fills with the foreground colour.
inline constexpr GraphicsRoutine<0x8B, void(const Rect&)> HostPaintRect;

inline constexpr TextDrawingRoutine<0x01, void(int16_t font)> HostSetTextFont;
inline constexpr TextDrawingRoutine<0x02, void(int16_t size)> HostSetTextSize;
inline constexpr TextDrawingRoutine<0x03, void(int16_t face)> HostSetTextFace;
inline constexpr TextDrawingRoutine<0x04, void(int16_t mode)> HostSetTextMode;
inline constexpr TextDrawingRoutine<0x05, void(const PString&)> HostDrawString;
inline constexpr TextDrawingRoutine<0x06, int16_t(const PString&)> HostMeasureStringWidth;
inline constexpr HostRoutine<HostGroup::TextBoxes, 0x01, void(const void* text, size_t length, const Rect&, int16_t justification)> HostDrawTextInBox;

// The frame of a group of items, and that of a box of text.
inline constexpr HostRoutine<HostGroup::BoxFrames, 0x01, void(const Rect&)> HostDrawItemFrame;
inline constexpr HostRoutine<HostGroup::BoxFrames, 0x02, void(const Rect&, bool active)> HostDrawBoxFrame;
// clang-format on

}  // namespace kv
