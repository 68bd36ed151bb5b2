// The DV compressor's two options: in a settings handle, as text, and as the pop-ups of a dialog.
#pragma once

#include <cstdint>

#include "host/component_call.h"
#include "host/dialogs.h"

namespace kv::dv {

// Any value but 0 is on.
struct DvSettings {
  uint8_t progressive = 0;
  uint8_t wide = 0;  // 16:9
};

// A handle that is missing or empty, an atom that is missing and a value other than 0 or 1 change nothing.
Status ReadDvSettingsAtoms(Handle container, DvSettings& settings);
Status WriteDvSettingsAtoms(const DvSettings& settings, Handle container);

Result<OwnedHandle> DescribeDvSettings(ComponentInstance self, const DvSettings& settings);

// The two pop-ups that follow `firstItem`, in the compressor's own dialog or in another's. Their resources
// come from the current resource file, which is the compressor's while it is asked.
class DvPanel {
 public:
  // The caller owns the list; null when there is none.
  static Status LoadItemList(Handle* itemList);

  DvPanel(DialogRef dialog, int16_t firstItem) : dialog_(dialog), firstItem_(firstItem) {}

  void install(const DvSettings& settings) const;
  DvSettings read() const;
  void remove() const;

 private:
  DialogRef dialog_;
  int16_t firstItem_;
};

// The settings and the handle change only when the user accepts. A dialog that cannot be made is a lack of
// memory.
Status RunDvSettingsDialog(ComponentInstance self, Handle container, DvSettings& settings,
                           ModalFilterProc filter);

}  // namespace kv::dv
