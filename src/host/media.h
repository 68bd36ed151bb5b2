// A track's media: its samples, their descriptions, and the handler that knows their kind. Every time here
// is in the media's scale.
#pragma once

#include <cstdint>

#include "host/component_call.h"
#include "host/movies.h"

namespace kv {

inline constexpr FourCC kMediaHandlerType = "mhlr"_4cc;

inline constexpr uint16_t kSampleNotKey = 1;

// Samples of one duration that lie back to back in the media's file.
#pragma pack(push, 2)
template <class Offset>
struct BasicSampleReference {
  Offset dataOffset = 0;
  uint32_t dataSize = 0;  // of all the samples together
  TimeValue durationPerSample = 0;
  uint32_t sampleCount = 1;
  uint16_t flags = 0;
};
#pragma pack(pop)
using SampleReference = BasicSampleReference<uint32_t>;
using SampleReference64 = BasicSampleReference<uint64_t>;
KV_PIN_SIZE(SampleReference, 18);
KV_PIN_SIZE(SampleReference64, 22);

// clang-format off
// Without a data reference, the movie's default one serves; without that, the samples are kept in memory.
inline constexpr MovieRoutine<0x090, Media(Track, FourCC mediaType, TimeScale, Handle dataRef, FourCC dataRefType)> HostNewTrackMedia;
inline constexpr MovieRoutine<0x091, TimeScale(Media)> HostGetMediaTimeScale;
inline constexpr MovieRoutine<0x092, TimeValue(Media)> HostGetMediaDuration;
inline constexpr MovieRoutine<0x093, int32_t(Media)> HostGetMediaSampleCount;
inline constexpr MovieRoutine<0x094, int16_t(Media)> HostGetMediaLanguage;
// The instance belongs to the media.
inline constexpr MovieRoutine<0x095, ComponentInstance(Media)> HostGetMediaHandler;
inline constexpr MovieRoutine<0x096, void(Media, FourCC* mediaType)> HostGetMediaHandlerDescription;

// Indices count from 1. Samples that are added with equal descriptions share one.
inline constexpr MovieRoutine<0x0A0, int32_t(Media)> HostGetMediaSampleDescriptionCount;
inline constexpr MovieRoutine<0x0A1, Status(Media, int32_t index, Handle description)> HostGetMediaSampleDescription;
inline constexpr MovieRoutine<0x0A2, Status(Media, int32_t index, Handle description)> HostSetMediaSampleDescription;

// Sample data can be added only between these two; references, at any time.
inline constexpr MovieRoutine<0x0B0, Status(Media)> HostBeginMediaEdits;
inline constexpr MovieRoutine<0x0B1, Status(Media)> HostEndMediaEdits;
// `time` may be null; it receives the time of the first sample added.
inline constexpr MovieRoutine<0x0B2, Status(Media, Handle data, uint32_t offset, uint32_t size, TimeValue durationPerSample, Handle description, uint32_t count, uint16_t flags, TimeValue* time)> HostAddMediaSample;
inline constexpr MovieRoutine<0x0B3, Status(Media, Handle description, uint32_t count, const SampleReference*, TimeValue* time)> HostAddMediaSampleReferences;
inline constexpr MovieRoutine<0x0B4, Status(Media, Handle description, uint32_t count, const SampleReference64*, TimeValue* time)> HostAddMediaSampleReferences64;
// Reads the sample that holds `time` and up to `maxCount` - 1 like it. Each handle and output may be null,
// and a `maxSize` of 0 sets no limit.
inline constexpr MovieRoutine<0x0B5, Status(Media, Handle data, uint32_t maxSize, uint32_t* size, TimeValue time, TimeValue* sampleTime, TimeValue* durationPerSample, Handle description, int32_t* descriptionIndex, uint32_t maxCount, uint32_t* count, uint16_t* flags)> HostGetMediaSample;

inline constexpr ComponentCall<1321, Status(FourCC characteristic, bool* has)> MediaHandlerHasCharacteristic;
// From -128, which is left only, to 128.
inline constexpr ComponentCall<1328, Status(int16_t balance)> MediaHandlerSetSoundBalance;
inline constexpr ComponentCall<1329, Status(int16_t* balance)> MediaHandlerGetSoundBalance;
// clang-format on

inline Result<Media> NewMedia(Track track, FourCC mediaType, TimeScale scale, Handle dataRef = nullptr,
                              FourCC dataRefType = 0) {
  Media media = HostNewTrackMedia(track, mediaType, scale, dataRef, dataRefType);
  if (!media) return HostGetLastMovieError();
  return media;
}

// 0 for a track without media.
inline FourCC MediaTypeOf(Track track) {
  FourCC type = 0;
  HostGetMediaHandlerDescription(HostGetTrackMedia(track), &type);
  return type;
}

inline bool HasCharacteristic(Track track, FourCC characteristic) {
  bool has = false;
  const ComponentInstance handler = HostGetMediaHandler(HostGetTrackMedia(track));
  return handler && MediaHandlerHasCharacteristic(handler, characteristic, &has) == Status::Ok && has;
}

inline Result<OwnedHandle> SampleDescriptionOf(Media media, int32_t index) {
  KV_TRY_ASSIGN(OwnedHandle description, NewHandle());
  KV_TRY(HostGetMediaSampleDescription(media, index, description));
  return description;
}

}  // namespace kv
