// How a sound source is to be written, as the source and its exporter say.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "movie_io/common/audio_chain.h"
#include "movie_io/engine/track_writer.h"

namespace kv {

// What a kind of file can hold. A movie file can hold anything.
struct SoundRestrictions {
  std::span<const FourCC> allowedFormats;  // empty for all; the first replaces one that is not allowed
  bool checksEncoder = false;              // a source whose format has no encoder is left out
};

struct SoundExportSettings {
  static SoundExportSettings Of(const ExportSourceRecord& source, const SettingsQuery& exporter,
                                const SoundRestrictions& restrictions);

  // The settings, where they are not 0, in place of the source's values; without the codec's settings.
  SoundFormatDescription over(const SoundFormatDescription& source) const;

  FourCC format = 0;
  int16_t channels = 0;
  int16_t sampleSize = 0;
  UnsignedFixed sampleRate = 0;
  UnsignedFixed inputRate = 0;  // what a compressor that changes the rate itself is to be given
  OwnedHandle codecSettings;    // a 'wave' list
  uint8_t variableBitRate = 0;

  // Replaces all of the above.
  std::optional<AudioStreamSetup> highResolution;

  bool encoderMissing = false;
};

}  // namespace kv
