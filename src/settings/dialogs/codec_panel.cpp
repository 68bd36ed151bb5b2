#include "settings/dialogs/codec_panel.h"

#include <algorithm>
#include <optional>

#include "host/compressor_panel.h"
#include "host/drawing.h"
#include "settings/image/codec_lookup.h"

namespace kv {

// The compressor expects its own resource file to be the current one.
template <class Call, class... Arguments>
Status CodecPanel::ask(Call call, Arguments... arguments) const {
  const SavedResourceFile saved;
  if (resources_) HostSetCurrentResourceFile(resources_);
  return call(codec_.get(), arguments...);
}

Result<std::unique_ptr<CodecPanel>> CodecPanel::Install(Component codec, Handle settings, DialogRef dialog,
                                                        Point place, Placement placement) {
  const SavedResourceFile saved;
  auto panel = std::make_unique<CodecPanel>(dialog);
  if (HostOpenComponentWithError(codec, panel->codec_.out()) != Status::Ok) return Status::CannotOpenHelper;
  Ignore(HostOpenComponentResourceFileWithError(panel->codec_, panel->resources_.out()));
  KV_TRY(panel->appendItems(place, placement));

  // Without settings of its own the compressor is given empty ones, and without memory for those none.
  OwnedHandle none;
  if (!settings) {
    if (Result<OwnedHandle> made = NewHandle()) none = *std::move(made);
    settings = none;
  }
  if (settings) Ignore(panel->ask(ImageCompressorSetSettings, settings));
  KV_TRY(panel->ask(ImageCompressorInstallPanelItems, dialog, panel->firstItem_));
  panel->installed_ = true;
  return panel;
}

// Laid over the dialog's own items, where the list puts them, and then moved to their place; the window keeps
// its size. The host draws them as they come, so nothing is drawn until they are in their place, and then
// their area at once.
Status CodecPanel::appendItems(Point place, Placement placement) const {
  OwnedHandle list;
  KV_TRY(ask(ImageCompressorGetPanelItemList, list.out(), &kAnyPanelSize));
  if (!list) return Status::OutOfMemory;
  const ItemLayout items(dialog_, firstItem_);
  HostClipToRect(Rect{});
  HostAppendDialogItems(dialog_, list, kOverlayItems);

  Point corner{0, 0};
  if (placement == Placement::AtCorner) {
    corner = {INT16_MAX, INT16_MAX};
    for (int item = 1; item <= items.count(); ++item)
      corner = {std::min(corner.v, items.box(item).top), std::min(corner.h, items.box(item).left)};
  }
  std::optional<Rect> area;
  for (int item = 1; item <= items.count(); ++item) {
    items.move(item, place.h - corner.h, place.v - corner.v);
    const Rect box = items.box(item);
    area = !area ? box
                 : Rect{std::min(area->top, box.top), std::min(area->left, box.left),
                        std::max(area->bottom, box.bottom), std::max(area->right, box.right)};
  }
  HostRestoreClip();
  if (area) HostInvalidateWindowRect(dialog_, *area);
  return Status::Ok;
}

void CodecPanel::removeItems() {
  if (installed_) Ignore(ask(ImageCompressorRemovePanelItems, dialog_, firstItem_));
  installed_ = false;
  if (hasItems_)
    HostRemoveLastDialogItems(dialog_, static_cast<int16_t>(HostCountDialogItems(dialog_) - firstItem_));
  hasItems_ = false;
}

CodecPanel::~CodecPanel() {
  removeItems();
}

bool CodecPanel::handleEvent(const EventRecord& event, int16_t* itemHit) const {
  bool handled = false;
  return ask(ImageCompressorPanelEvent, dialog_, firstItem_, &event, itemHit, &handled) == Status::Ok &&
         handled;
}

bool CodecPanel::handleHit(int16_t dialogItem) const {
  if (dialogItem <= firstItem_) return false;
  Ignore(ask(ImageCompressorPanelItemHit, dialog_, firstItem_, dialogItem));
  return true;
}

bool CodecPanel::isValid() const {
  bool valid = true;
  Ignore(ask(ImageCompressorValidatePanelInput, &valid));
  return valid;
}

// A compressor reads its items only as they are removed.
Result<OwnedHandle> CodecPanel::readSettings() {
  KV_TRY_ASSIGN(OwnedHandle settings, NewHandle());
  if (installed_) Ignore(ask(ImageCompressorRemovePanelItems, dialog_, firstItem_));
  const Status status = ImageCompressorGetSettings(codec_, settings);
  installed_ = ask(ImageCompressorInstallPanelItems, dialog_, firstItem_) == Status::Ok;
  KV_TRY(status);
  return settings;
}

Result<OwnedHandle> CodecPanel::remove() {
  removeItems();
  KV_TRY_ASSIGN(OwnedHandle settings, NewHandle());
  KV_TRY(ImageCompressorGetSettings(codec_, settings));
  return settings;
}

Result<OwnedHandle> RequestCodecOptions(Component codec, Handle settings, const ItemLayout& parent,
                                        ModalFilterProc filter) {
  KV_TRY_ASSIGN(OwnedHandle edited, NewHandleFrom(BytesOf(settings)));
  const ConfiguredCodec configured(codec, settings);
  const Rect place = parent.windowBounds();
  KV_TRY(ImageCompressorRequestSettings(configured.get(), edited, &place, filter));
  return edited;
}

}  // namespace kv
