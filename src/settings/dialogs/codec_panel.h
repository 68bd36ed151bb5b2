// A compressor's own options in a settings dialog: as items after the dialog's, or as a dialog of their own.
#pragma once

#include <memory>

#include "host/components.h"
#include "settings/dialogs/item_layout.h"

namespace kv {

// The items are in the dialog while it lives.
class CodecPanel {
 public:
  // Each item moves by `place`, keeping the place that the compressor's list gives it, or, with
  // Placement::AtCorner, the top left corner of all of them goes to `place`. Without settings the compressor
  // shows its defaults.
  enum class Placement { ByOffset, AtCorner };
  static Result<std::unique_ptr<CodecPanel>> Install(Component codec, Handle settings, DialogRef dialog,
                                                     Point place, Placement placement);

  explicit CodecPanel(DialogRef dialog) : dialog_(dialog), firstItem_(HostCountDialogItems(dialog)) {}
  CodecPanel(const CodecPanel&) = delete;
  CodecPanel& operator=(const CodecPanel&) = delete;
  ~CodecPanel();

  // The number of items before the panel's.
  int16_t firstItem() const { return firstItem_; }

  bool handleEvent(const EventRecord& event, int16_t* itemHit) const;
  // False for an item that is not the panel's.
  bool handleHit(int16_t dialogItem) const;
  bool isValid() const;
  // The compressor's settings as the items show them now.
  Result<OwnedHandle> readSettings();
  // Takes the items out of the dialog, then asks the compressor for the settings that they left it.
  Result<OwnedHandle> remove();

 private:
  Status appendItems(Point place, Placement placement) const;
  void removeItems();
  template <class Call, class... Arguments>
  Status ask(Call call, Arguments... arguments) const;

  DialogRef dialog_;
  int16_t firstItem_;
  OwnedComponent codec_;
  Owned<ResourceFile, HostCloseComponentResourceFile> resources_;
  bool installed_ = false;
  bool hasItems_ = true;
};

// The settings that the user confirms in the compressor's own dialog, which starts from `settings`, if any.
Result<OwnedHandle> RequestCodecOptions(Component codec, Handle settings, const ItemLayout& parent,
                                        ModalFilterProc filter);

}  // namespace kv
