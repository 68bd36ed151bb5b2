// Dialogs that are made of the system's own windows and not of the host's items. Such a dialog is a Form:
// rows and what using them does, apart from whatever shows them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/windows.h"

namespace kv {

struct FormChoice {
  enum class Kind { Selectable, Grey, Separator };

  bool operator==(const FormChoice&) const = default;

  std::string text;
  Kind kind = Kind::Selectable;
};

struct FormRow {
  enum class Kind { Heading, List, CheckBox, Button };

  bool operator==(const FormRow&) const = default;

  Kind kind = Kind::Heading;
  int id = 0;  // of its control; a heading has none
  std::string label;
  std::string unit;
  std::vector<FormChoice> choices;
  int selected = -1;
  bool checked = false;
  bool enabled = true;
};

// None of these throws. What cannot be done beeps, and leaves the rows as they were.
class Form {
 public:
  // Empty when there is no memory for them.
  virtual std::vector<FormRow> rows() = 0;

  // From a choice that cannot be selected, the selection moves on in the same direction.
  virtual void choose(int id, int index) = 0;
  virtual void click(int id) = 0;
  virtual void type(int id, const std::string& text) = 0;

  std::function<void()> onChange;  // set by the view

 protected:
  ~Form() = default;
};

using NativeWindow = void*;

// clang-format off
inline constexpr WindowRoutine<0x40, NativeWindow(WindowRef)> HostGetNativeWindow;
// Makes a native window known to the host, and answers the host's window for it, which may be null.
inline constexpr WindowRoutine<0x41, WindowRef(NativeWindow, uint32_t reserved, uint32_t flags)> HostAttachNativeWindow;
inline constexpr WindowRoutine<0x42, void(NativeWindow)> HostDetachNativeWindow;
inline constexpr WindowRoutine<0x43, void(WindowRef)> HostSelectWindow;
// Only on a system without native windows: the host plays the user. True for OK.
inline constexpr WindowRoutine<0x44, bool(Form&)> HostRunFormWithoutWindow;
// clang-format on

}  // namespace kv
