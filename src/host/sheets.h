// Showing a dialog as a sheet of its client's window.
#pragma once

#include "host/dialogs.h"
#include "host/std_compression.h"

namespace kv {

// clang-format off
// A record of zeros names no window, and leaves the dialog as it is.
inline constexpr DialogRoutine<0x60, void(DialogRef, const SheetRecord&)> HostAttachDialogAsSheet;
inline constexpr DialogRoutine<0x61, void(DialogRef)> HostDetachSheet;
// clang-format on

inline SheetRecord SheetOfWindow(WindowRef window) {
  return {sizeof(SheetRecord), "wplt"_4cc, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window))};
}

class DialogSheet {
 public:
  DialogSheet(DialogRef dialog, const SheetRecord& sheet) : dialog_(dialog) {
    HostAttachDialogAsSheet(dialog, sheet);
  }
  DialogSheet(const DialogSheet&) = delete;
  DialogSheet& operator=(const DialogSheet&) = delete;
  ~DialogSheet() { HostDetachSheet(dialog_); }

 private:
  DialogRef dialog_;
};

}  // namespace kv
