// Reads what a DV frame says of its sound, and decodes that sound to 16-bit stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sound/dv_audio/dv_audio_layout.h"

namespace kv::sound {

inline constexpr size_t kMinDvFrameBytes = kDvAudio525.frameBytes();
inline constexpr size_t kMaxDvAudioFrames = 2000;

enum class DvQuantisation { Linear16, Nonlinear12, Unknown };

struct DvFrameSound {
  uint32_t rate;           // Hz
  uint32_t frames;         // in this DV frame
  uint32_t nominalFrames;  // the rate over the picture rate, rounded up
  DvQuantisation quantisation;
};

struct DvFrameInfo {
  const DvAudioLayout& layout() const { return is625 ? kDvAudio625 : kDvAudio525; }
  size_t bytes() const { return layout().frameBytes() * (fourChannels ? 2 : 1); }

  // The nominal count at the highest rate.
  uint32_t mostNominalFrames() const;

  bool is625 = false;
  bool fourChannels = false;          // a second set of DIF sequences follows, which is not decoded
  std::optional<DvFrameSound> sound;  // none without a source pack that names a known rate
};

// Looks at the first kMinDvFrameBytes only.
DvFrameInfo ReadDvFrameInfo(const uint8_t* frame);

// Writes `sound.frames` frames. A damaged sample repeats the one before it; an unknown quantisation gives
// silence.
void DecodeDvSound(const uint8_t* frame, const DvAudioLayout& layout, const DvFrameSound& sound,
                   int16_t* samples);

}  // namespace kv::sound
