// Converts sound of one format into another through the host's audio services: a decoder to floats, a matrix
// mixer to the output's channels, and an encoder. A stage that would change nothing is left out.
//
// Wide linear output (24-bit or 32-bit integers, floats) of sound of at most 16 bits is made from 16-bit
// samples by the format's own encoder, so that it holds exactly what a 16-bit output would; and 8-bit output
// of 16-bit sound keeps the top bits of those samples, as a narrowing of integers does.
//
// A chain serves one stream. When the source's format changes, its input ends, the chain is filled from until
// it yields nothing, and a new one takes over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "host/audio_converter.h"
#include "host/components.h"
#include "host/matrix_mixer.h"

namespace kv {

// How a failure of a converter or of the mixer reaches an exporter's client.
Status MapAudioError(Status status);

// A stream's format and what goes with it. The layout and the cookie may be empty.
struct AudioStreamSetup {
  static Result<AudioStreamSetup> Of(Handle description);

  AudioStreamFormat format;
  std::vector<uint8_t> layout;
  std::vector<uint8_t> cookie;
};

// Lasts until the next fill.
struct EncodedAudio {
  ByteSpan bytes;
  uint32_t packets = 0;
  std::span<const AudioPacketDescription> descriptions;  // only where packets vary in size
};

class AudioChain {
 public:
  // Points the list at the source's next packets, and answers how many they are: 0 ends the stream. A failure
  // becomes that of the fill, as it is.
  using Input = std::function<Result<uint32_t>(AudioBufferList&)>;

  struct Options {
    bool mixes = true;                           // without it, the source must have the output's channels
    FoundationObject encoderSettings = nullptr;  // for kConverterSettings
    // The sample size of the sound behind a float source, such as a mix; 0 when the source is what it says.
    uint32_t sourceBits = 0;
  };

  // The output is interleaved.
  static Result<std::unique_ptr<AudioChain>> Open(const AudioStreamSetup& source,
                                                  const AudioStreamSetup& output, const Options& options,
                                                  Input input);

  // As the encoder has it, once it knows its cookie.
  const AudioStreamFormat& outputFormat() const { return outputFormat_; }
  uint32_t framesPerSlice() const { return framesPerSlice_; }

  // That many packets at most; none once the stream has ended and the encoder is drained.
  Result<EncodedAudio> fill(uint32_t packets);

 private:
  using Stage = Result<uint32_t> (AudioChain::*)(uint32_t wanted, AudioBufferList&);

  Status setUpAudioDecoder(const AudioStreamSetup& source);
  Status setUpMatrixMixer(const AudioStreamFormat& mixed, std::span<const float> gains);
  Status setMixerChannelMap(uint32_t inputs, uint32_t outputs, std::span<const float> gains);
  Status setUpNarrower(const AudioStreamFormat& input, const AudioStreamFormat& narrowed,
                       FoundationObject settings);
  Status setUpAudioEncoder(const AudioStreamFormat& input, const AudioStreamSetup& output,
                           FoundationObject settings);

  Result<uint32_t> pullSource(uint32_t wanted, AudioBufferList& list);
  Result<uint32_t> pullMixed(uint32_t wanted, AudioBufferList& list);
  Result<uint32_t> pullNarrowed(uint32_t wanted, AudioBufferList& list);

  template <Stage Pull>
  static Status ConverterInput(AudioConverter, uint32_t* packets, AudioBufferList*, AudioPacketDescription**,
                               RefCon chain);
  static Status MixerRenderInput(RefCon chain, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t,
                                 AudioBufferList*);

  Input input_;
  bool inputEnded_ = false;
  Status inputError_ = Status::Ok;

  AudioStreamFormat decodedFormat_;
  AudioStreamFormat outputFormat_;
  uint32_t framesPerSlice_ = 4096;
  uint32_t largestPacket_ = 0;
  uint64_t framesMixed_ = 0;

  AudioBuffers decoded_;
  AudioBuffers mixed_;
  AudioBuffers narrowed_;
  std::vector<uint8_t> encoded_;
  std::vector<AudioPacketDescription> descriptions_;

  OwnedAudioConverter decoder_;
  OwnedComponent mixer_;
  OwnedAudioConverter narrower_;  // to 16 bits, before a wide encoder
  OwnedAudioConverter encoder_;
};

}  // namespace kv
