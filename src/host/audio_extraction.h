// Movie audio extraction: the host decodes a movie's sound tracks, mixes them, and delivers linear sound in
// the format that is asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "host/audio_buffers.h"
#include "host/movies.h"
#include "host/sound_description.h"

namespace kv {

using AudioExtraction = struct AudioExtractionRecord*;

// Setting a property makes the next fill start again at the extraction's time.
inline constexpr MoviePropertyKey kExtractedTrack{"xmov"_4cc, "1trk"_4cc};  // Track; null for all
// One byte: the channels of all tracks side by side, in place of their mix.
inline constexpr MoviePropertyKey kExtractDiscreteChannels{"xmov"_4cc, "disc"_4cc};
inline constexpr MoviePropertyKey kExtractionTime{"xmov"_4cc, "time"_4cc};  // TimeRecord
// An AudioStreamFormat: until it is set, floats at the highest rate and channel count of the tracks.
inline constexpr MoviePropertyKey kExtractionFormat{"xaud"_4cc, "asbd"_4cc};
inline constexpr MoviePropertyKey kExtractionLayout{"xaud"_4cc, "clay"_4cc};      // ChannelLayoutRecord
inline constexpr MoviePropertyKey kExtractionSampleSize{"xaud"_4cc, "mssz"_4cc};  // uint32_t bits; read only
// One byte: the floats asked for become integers later, so channels that the mix folds together share full
// scale, as they do in a mix into integers.
inline constexpr MoviePropertyKey kExtractionBoundForIntegers{"xaud"_4cc, "fint"_4cc};

inline constexpr uint32_t kExtractionEnded = 1;

// clang-format off
// The movie must outlive the extraction.
inline constexpr MovieRoutine<0x100, Status(Movie, uint32_t flags, AudioExtraction*)> HostBeginMovieAudioExtraction;
inline constexpr MovieRoutine<0x101, Status(AudioExtraction)> HostEndMovieAudioExtraction;
inline constexpr MovieRoutine<0x102, Status(AudioExtraction, FourCC propertyClass, FourCC id, uint32_t* size)> HostGetMovieAudioExtractionPropertyInfo;
inline constexpr MovieRoutine<0x103, Status(AudioExtraction, FourCC propertyClass, FourCC id, size_t size, void* value)> HostGetMovieAudioExtractionProperty;
inline constexpr MovieRoutine<0x104, Status(AudioExtraction, FourCC propertyClass, FourCC id, size_t size, const void* value)> HostSetMovieAudioExtractionProperty;
// `frames` says how many are wanted, and receives how many came. The buffers' sizes become what they hold.
inline constexpr MovieRoutine<0x105, Status(AudioExtraction, uint32_t* frames, AudioBufferList*, uint32_t* flags)> HostFillMovieAudioExtractionBuffer;
// clang-format on

using OwnedAudioExtraction = Owned<AudioExtraction, HostEndMovieAudioExtraction>;

template <class T>
Result<T> PropertyOf(AudioExtraction extraction, MoviePropertyKey key) {
  T value{};
  KV_TRY(HostGetMovieAudioExtractionProperty(extraction, key.propertyClass, key.id, sizeof value, &value));
  return value;
}

template <class T>
Status SetPropertyOf(AudioExtraction extraction, MoviePropertyKey key, const T& value) {
  return HostSetMovieAudioExtractionProperty(extraction, key.propertyClass, key.id, sizeof value, &value);
}

// Of the track's sound or, without a track, of the whole movie's.
inline Result<OwnedAudioExtraction> BeginAudioExtraction(Movie movie, Track track) {
  OwnedAudioExtraction extraction;
  KV_TRY(HostBeginMovieAudioExtraction(movie, 0, extraction.out()));
  if (track) KV_TRY(SetPropertyOf(extraction, kExtractedTrack, track));
  return extraction;
}

// Empty when the extraction has no layout.
inline Result<std::vector<uint8_t>> LayoutOf(AudioExtraction extraction) {
  const auto [propertyClass, id] = kExtractionLayout;
  uint32_t size = 0;
  KV_TRY(HostGetMovieAudioExtractionPropertyInfo(extraction, propertyClass, id, &size));
  std::vector<uint8_t> layout(size);
  if (size != 0)
    KV_TRY(HostGetMovieAudioExtractionProperty(extraction, propertyClass, id, size, layout.data()));
  return layout;
}

inline Status SetLayout(AudioExtraction extraction, ByteSpan layout) {
  const auto [propertyClass, id] = kExtractionLayout;
  return HostSetMovieAudioExtractionProperty(extraction, propertyClass, id, layout.size(), layout.data());
}

}  // namespace kv
