#include "movie_io/common/export_dialog.h"

#include <cctype>

#include "host/drawing.h"
#include "host/std_image_compression.h"

namespace kv {

void FitDialogItemControl(const DialogItems& dialog, int16_t item) {
  uint32_t features = 0;
  if (HostGetControlFeatures(dialog.control(item), &features) != Status::Ok ||
      !(features & kControlKnowsBestSize))
    return;
  const Rect box = dialog.box(item);
  Point size{static_cast<int16_t>(box.height()), static_cast<int16_t>(box.width())};
  HostSendControlMessage(dialog.control(item), kControlBestSizeMessage, &size);
  HostSizeDialogItem(dialog.get(), item, size.h, size.v);
}

void DrawSettingsBox(const DialogItems& dialog, int16_t item, ByteSpan text, bool active, bool appearance) {
  const Rect box = dialog.box(item);
  if (appearance) {
    HostDrawBoxFrame(box, active);
  } else {
    HostFrameRect(box);
  }
  HostSetTextFont(kDialogFont);
  HostSetTextSize(kSmallTextSize);
  HostSetTextMode(active ? kTextModePlain : kTextModeDimmed);
  HostDrawTextInBox(text.data(), text.size(), box.inset(3, 2), kJustifyLeft);
  HostSetTextFont(0);
  HostSetTextSize(0);
  HostSetTextMode(kTextModePlain);
}

bool FilterCommandKeys(DialogRef dialog, EventRecord* event, int16_t* itemHit,
                       std::span<const CommandKey> keys) {
  if (HostStandardDialogFilter(dialog, event, itemHit, nullptr)) return true;
  if (!event->isKeyPress() || !(event->modifiers & kCommandKey)) return false;
  for (const CommandKey& key : keys) {
    if (std::tolower(event->character()) != key.letter || !DialogItems(dialog).enabled(key.item)) continue;
    *itemHit = key.item;
    return true;
  }
  return false;
}

TestPicture::TestPicture(ComponentInstance settings, Movie movie, Track track) {
  constexpr uint16_t kCropScaleAndKeepSettings = 7;
  if (!movie) return;
  const TimeValue time = HostGetMovieTime(movie);
  picture_.reset(track ? HostGetTrackPicture(track, time) : HostGetMoviePicture(movie, time));
  if (picture_)
    Ignore(StdCompressionSetTestImagePicture(settings, picture_, nullptr, kCropScaleAndKeepSettings));
}

}  // namespace kv
