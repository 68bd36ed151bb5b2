// The dialog of a compressor's settings request, whose caller may want to see its events.
#pragma once

#include "host/modal_dialog.h"

namespace kv {

// The host's standard filter first, then the filter that is stored as the dialog's user data.
inline bool CodecSettingsDialogFilter(DialogRef dialog, EventRecord* event, int16_t* itemHit) {
  const auto callerFilter = reinterpret_cast<ModalFilterProc>(HostGetWindowUserData(dialog));
  if (HostStandardDialogFilter(dialog, event, itemHit, nullptr)) return true;
  return callerFilter && callerFilter(dialog, event, itemHit);
}

class CodecSettingsDialog : public ModalDialog {
 public:
  // `callerFilter` may be null.
  CodecSettingsDialog(ComponentInstance codec, int16_t id, ModalFilterProc callerFilter)
      : ModalDialog(codec, id) {
    if (get()) setUserData(reinterpret_cast<RefCon>(callerFilter));
    setFilter(CodecSettingsDialogFilter);
  }

  // Compressors report every dialog that cannot be made as a lack of memory.
  Status status() const { return get() ? Status::Ok : Status::OutOfMemory; }
};

}  // namespace kv
