// One end of a conversion: a sound component, and the source through which it pulls the buffers it is given.
#pragma once

#include <cstddef>
#include <functional>

#include "host/components.h"
#include "host/sound_components.h"

namespace kv::standin {

// What a codec says of its format, with the bytes per frame filled in for so many channels.
Result<SoundCompressionInfo> CompressionInfoOf(ComponentInstance codec, uint16_t channels);

inline bool IsDvAudio(FourCC format) {
  return format == kDvAudioFormat || format == kVariableDvAudioFormat;
}

class CodecStage {
 public:
  using Sink = std::function<Status(const SoundDataRecord&)>;

  // `input` and `output` describe the two sides; their counts and buffers are not used.
  static Result<CodecStage> Connect(OwnedComponent codec, const SoundDataRecord& input,
                                    SoundDataRecord output);

  ComponentInstance codec() const { return codec_; }

  // Makes the codec forget the stream so far.
  Status restart();

  // Gives `sink` every buffer that the codec makes of `frames` frames in `bytes`, and answers how many
  // of the bytes it took. No bytes at all, at a null address, end the stream.
  Result<size_t> run(ByteSpan bytes, uint32_t frames, const Sink& sink);

 private:
  CodecStage(OwnedComponent codec, ExtendedSoundDataRecord* feed) : codec_(std::move(codec)), feed_(feed) {}

  OwnedComponent codec_;
  ExtendedSoundDataRecord* feed_;  // in the source, which the codec owns
};

}  // namespace kv::standin
