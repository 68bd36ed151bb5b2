/*
 * Lends a sound description the channel layout of one of a movie's tracks. NameChannelRoles first
 * rules out descriptions that have a layout or more than two channels, then has LayoutNamingRoles
 * search the tracks in order. Finding nothing counts as success and leaves the description as it
 * was.
 */
#include "movie_io/common/channel_roles.h"

#include <bit>

#include "host/audio_formats.h"
#include "host/media.h"
#include "host/sound_description.h"

namespace kv {

Result<std::vector<uint8_t>> LayoutNamingRoles(std::span<const Track> tracks, uint32_t channels) {
  for (const Track track : tracks) {
    Result<OwnedHandle> description = SampleDescriptionOf(HostGetTrackMedia(track), 1);
    // Only a lack of memory ends the search here; a track whose description can't be had, or isn't
    // of sound, is passed over.
    if (description.status() == Status::OutOfMemory) return description.status();
    if (!description || !CheckedRecordOf<SoundFormatDescription>(*description)) continue;
    KV_TRY_ASSIGN(std::vector<uint8_t> layout,
                  SoundDescriptionProperty(*description, kChannelLayoutProperty));
    if (layout.empty()) continue;
    const Result<uint32_t> count = FormatProperty<uint32_t>(kLayoutChannelCount, layout);
    const Result<uint32_t> roles = FormatProperty<uint32_t>(kLayoutRoleBitmap, layout);
    // Each role is one bit, so a stereo layout with bitmap 0x3 passes, while two channels without
    // roles give 0 bits and don't.
    if (count && *count == channels && roles && std::popcount(*roles) == static_cast<int>(channels))
      return layout;
  }
  return std::vector<uint8_t>();
}

Status NameChannelRoles(Handle description, std::span<const Track> tracks) {
  KV_TRY_ASSIGN(const std::vector<uint8_t> own,
                SoundDescriptionProperty(description, kChannelLayoutProperty));
  if (!own.empty()) return Status::Ok;
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
  // More channels than two come with their layout wherever they are kept, in the order that the output has.
  if (format.channelsPerFrame > 2) return Status::Ok;
  KV_TRY_ASSIGN(const std::vector<uint8_t> named, LayoutNamingRoles(tracks, format.channelsPerFrame));
  if (named.empty()) return Status::Ok;
  return HostSetSoundDescriptionProperty(description, kSoundDescriptionClass, kChannelLayoutProperty,
                                         static_cast<uint32_t>(named.size()), named.data());
}

}  // namespace kv
