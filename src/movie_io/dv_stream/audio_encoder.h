// Puts a sound source into the audio blocks of DV frames, as IEC 61834-2 has it: 32 kHz in 12 bits, and the
// other rates in 16.
#pragma once

#include "movie_io/common/sound_pump.h"
#include "movie_io/dv_stream/stream_format.h"

namespace kv::dv {

// Leaves the frame without sound and without audio packs.
void ClearAudio(const StreamFormat& stream, MutableByteSpan frame);

class AudioEncoder {
 public:
  AudioEncoder(const ExportSourceRecord& source, const StreamFormat& stream, const AudioRate& rate);

  // Adds the next sound to a frame that has been cleared. Silence fills the frame in which the sound ends,
  // and later ones stay as they are. A frame that no picture follows carries what is left of the sound where
  // its pack can count that many samples, and no fewer than the pack's least.
  Status encode(MutableByteSpan frame, bool last = false);

  // Whether the source has sound that no frame holds yet.
  Result<bool> hasMore();

 private:
  bool isNonlinear() const { return rate_.hertz == 32000; }
  // The most samples a frame holds: as many as its pack counts, and the places of its audio blocks.
  uint32_t mostSamples() const;
  void placeSamples(ByteSpan sound, uint32_t count, uint8_t* frame) const;
  void writePacks(uint32_t count, uint8_t* frame) const;

  StreamFormat stream_;
  AudioRate rate_;
  Cadence cadence_;
  SoundPump pump_;
};

}  // namespace kv::dv
