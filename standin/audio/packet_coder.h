// A codec at one end of an audio converter: a sound converter between a coded format and interleaved 16-bit
// samples at the same rate.
#pragma once

#include "host/audio_formats.h"
#include "host/sound.h"

namespace kv::standin {

class PacketCoder {
 public:
  enum class Direction { Decode, Encode };

  static Result<PacketCoder> Open(const AudioStreamFormat& coded, Direction direction);

  SoundConverter converter() const { return converter_; }
  const AudioStreamFormat& linearFormat() const { return linear_; }

  // Empty for a codec without settings.
  Result<Bytes> cookie() const;
  Status setCookie(ByteSpan cookie);

  // Brings the packet sizes of `coded` up to date with the codec's settings.
  Status measure(AudioStreamFormat& coded) const;

  // Appends what the codec makes of `input`, which may be cut anywhere. No input ends the stream.
  Status run(ByteSpan input, Bytes& output);

 private:
  OwnedSoundConverter converter_;
  Direction direction_ = Direction::Decode;
  AudioStreamFormat linear_;
  bool begun_ = false;
  Bytes piece_;
};

}  // namespace kv::standin
