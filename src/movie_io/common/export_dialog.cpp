/*
 * Helpers for settings dialogs: they size and draw items, map command keys to items, and hand a
 * movie's picture and channel layouts to the host's settings components. TestPicture takes its
 * picture from CurrentPicture and keeps the handle as long as it lives. OfferChannelLayouts passes
 * on the list that ChannelLayoutOffer builds.
 */
#include "movie_io/common/export_dialog.h"

#include <cctype>

#include "host/audio_extraction.h"
#include "host/drawing.h"
#include "host/properties.h"
#include "host/std_audio.h"
#include "host/std_image_compression.h"
#include "host/system.h"

namespace kv {

void FitDialogItemControl(const DialogItems& dialog, int16_t item) {
  uint32_t features = 0;
  if (HostGetControlFeatures(dialog.control(item), &features) != Status::Ok ||
      !(features & kControlKnowsBestSize))
    return;
  const Rect box = dialog.box(item);
  // A point holds its vertical part first. The message starts from the present size, so a control
  // that leaves it alone is not resized.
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
  // Font, size and mode are put back, or text drawn later would come out small or dimmed.
  HostSetTextFont(0);
  HostSetTextSize(0);
  HostSetTextMode(kTextModePlain);
}

bool FilterCommandKeys(DialogRef dialog, EventRecord* event, int16_t* itemHit,
                       std::span<const CommandKey> keys) {
  // The host's filter goes first, so a key that it handles never reaches the list below.
  if (HostStandardDialogFilter(dialog, event, itemHit, nullptr)) return true;
  if (!event->isKeyPress() || !(event->modifiers & kCommandKey)) return false;
  for (const CommandKey& key : keys) {
    // Lowering the case lets the key match with Shift or Caps Lock too. A disabled item doesn't
    // end the search: a later entry with the same letter can still be hit.
    if (std::tolower(event->character()) != key.letter || !DialogItems(dialog).enabled(key.item)) continue;
    *itemHit = key.item;
    return true;
  }
  return false;
}

OwnedHandle CurrentPicture(Movie movie, Track track) {
  if (!movie) return {};
  const TimeValue time = HostGetMovieTime(movie);
  return OwnedHandle(track ? HostGetTrackPicture(track, time) : HostGetMoviePicture(movie, time));
}

Result<std::vector<uint32_t>> ChannelLayoutOffer(Movie movie, Track track) {
  // A tag is its number above its channel count. The first is that of channels without roles.
  std::vector<uint32_t> tags{0x930000, kSourceLayoutTag, 0x640001, 0x650002, 0x6C0004, 0x750005};
  if (PreferenceFlag("OfferEightChannelLayouts", false)) {
    tags.insert(tags.end(), {0x760005, 0x770005, 0x780005, 0x790006, 0x7A0006, 0x7B0006, 0x7C0006,
                             0x8B0006, 0x8D0006, 0x7D0007, 0x8E0007, 0x8C0007, 0x8F0007, 0x7E0008,
                             0x7F0008, 0x800008, 0x810008, 0x820008, 0x6F0008, 0x900008, 0x700008});
  } else {
    tags.insert(tags.end(), {0x780005, 0x790006, 0x7C0006});
  }
  if (movie) {
    KV_TRY_ASSIGN(const OwnedAudioExtraction extraction, BeginAudioExtraction(movie, track));
    // Set before the format is read, so that its channel count is that of the discrete channels.
    KV_TRY(SetPropertyOf(extraction, kExtractDiscreteChannels, uint8_t{1}));
    KV_TRY_ASSIGN(const auto format, PropertyOf<AudioStreamFormat>(extraction, kExtractionFormat));
    // The low 16 bits of this tag are still zero, so stereo makes it 0x930002.
    tags.front() |= format.channelsPerFrame;
  }
  return tags;
}

Status OfferChannelLayouts(ComponentInstance audioSettings, Movie movie, Track track) {
  KV_TRY_ASSIGN(const std::vector<uint32_t> tags, ChannelLayoutOffer(movie, track));
  // The size is in bytes: nine tags make 36.
  return ComponentSetProperty(audioSettings, kStdAudioClass, kAudioLayoutRestriction,
                              static_cast<uint32_t>(tags.size() * sizeof(uint32_t)), tags.data());
}

TestPicture::TestPicture(ComponentInstance settings, Movie movie, Track track)
    : picture_(CurrentPicture(movie, track)) {
  constexpr uint16_t kCropScaleAndKeepSettings = 7;
  // A failure is ignored, as is a missing picture: the dialog can do without either.
  if (picture_)
    Ignore(StdCompressionSetTestImagePicture(settings, picture_, nullptr, kCropScaleAndKeepSettings));
}

}  // namespace kv
