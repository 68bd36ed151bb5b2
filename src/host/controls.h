// The controls in a dialog: buttons, check boxes, radio buttons, pop-ups, sliders and texts.
#pragma once

#include <cstdint>

#include "base/four_cc.h"
#include "base/geometry.h"
#include "base/pstring.h"
#include "host/menus.h"
#include "host/windows.h"

namespace kv {

using ControlRef = struct ControlRecord*;

// For HostHiliteControl.
inline constexpr int16_t kControlActive = 0;
inline constexpr int16_t kControlPressed = 1;
inline constexpr int16_t kControlDimmed = 255;

// A control with this feature answers this message, whose Point it turns into the size that fits its title.
inline constexpr uint32_t kControlKnowsBestSize = 0x200;
inline constexpr int16_t kControlBestSizeMessage = 14;

// For HostSetControlData: the font of a control's text, an i16, and the font that is smaller than the
// dialog's.
inline constexpr FourCC kControlFontTag = "font"_4cc;
inline constexpr int16_t kSmallControlFont = -1;

template <uint16_t Index, class Signature>
using ControlServiceRoutine = HostRoutine<HostGroup::Controls, Index, Signature>;

// Each does nothing, or answers 0, for a null control.
// clang-format off
inline constexpr ControlServiceRoutine<0x01, int16_t(ControlRef)> HostGetControlValue;
inline constexpr ControlServiceRoutine<0x02, void(ControlRef, int16_t)> HostSetControlValue;
inline constexpr ControlServiceRoutine<0x04, void(ControlRef, int16_t)> HostSetControlMaximum;
inline constexpr ControlServiceRoutine<0x05, void(ControlRef, const PString&)> HostSetControlTitle;
inline constexpr ControlServiceRoutine<0x06, void(ControlRef, int16_t hilite)> HostHiliteControl;
inline constexpr ControlServiceRoutine<0x07, int16_t(ControlRef)> HostGetControlHilite;
inline constexpr ControlServiceRoutine<0x08, Status(ControlRef, uint32_t*)> HostGetControlFeatures;
inline constexpr ControlServiceRoutine<0x09, void(ControlRef, int16_t message, void* parameter)> HostSendControlMessage;
// A pop-up does not own a menu that it is given.
inline constexpr ControlServiceRoutine<0x0A, MenuRef(ControlRef)> HostGetPopupMenu;
inline constexpr ControlServiceRoutine<0x0B, void(ControlRef, MenuRef, int16_t menuId)> HostSetPopupMenu;
// Both answer 0 for a miss. Tracking follows the mouse until it is released, and changes the value.
inline constexpr ControlServiceRoutine<0x0C, int16_t(Point inWindow, WindowRef, ControlRef*)> HostFindControl;
inline constexpr ControlServiceRoutine<0x0D, int16_t(ControlRef, Point inWindow)> HostTrackControl;
// A null region is all that is visible of the window.
inline constexpr ControlServiceRoutine<0x0E, void(WindowRef, const void* region)> HostDrawControlsInRegion;
inline constexpr ControlServiceRoutine<0x0F, void(ControlRef)> HostDrawOneControl;
// Data that changes how a control looks, by its tag; part 0 is the whole control.
inline constexpr ControlServiceRoutine<0x10, Status(ControlRef, int16_t part, FourCC tag, uint32_t size, const void* data)> HostSetControlData;
inline constexpr ControlServiceRoutine<0x30, int16_t(ControlRef)> HostGetControlMinimum;
inline constexpr ControlServiceRoutine<0x31, int16_t(ControlRef)> HostGetControlMaximum;
// The numbers of a slider's first and last tick marks.
inline constexpr ControlServiceRoutine<0x32, void(ControlRef, int16_t* low, int16_t* high)> HostGetSliderTicks;
// clang-format on

}  // namespace kv
