// An audio converter: a decoder, a linear stage that works in floats, and an encoder, of which it uses those
// it needs, and a queue of finished output for each buffer. Wide linear output is the work of an encoder too.
#pragma once

#include <optional>
#include <vector>

#include "host/audio_converter.h"
#include "standin/audio/packet_coder.h"
#include "standin/core/accounting.h"
#include "standin/sound/resampler.h"

namespace kv {

struct AudioConverterRecord {
 public:
  Status open(const AudioStreamFormat& input, const AudioStreamFormat& output);
  Status fill(AudioConverterInputProc supply, RefCon refCon, uint32_t& packets, AudioBufferList& list,
              AudioPacketDescription* descriptions);

  Status getInfo(FourCC id, uint32_t* size, bool* writable) const;
  Status get(FourCC id, uint32_t* size, void* value) const;
  Status set(FourCC id, ByteSpan value);

 private:
  static constexpr uint32_t kNormalQuality = 64;

  bool changesRate() const { return input_.sampleRate != output_.sampleRate; }
  ValueRange reachableRates() const;
  Status openEncoder(double sampleRate);
  Status openWideEncoder();
  Result<Bytes> encoderCookie() const { return encoder_ ? encoder_->cookie() : Bytes(); }
  Status setEncoderCookie(ByteSpan cookie);
  Status setEncoderRate(double sampleRate);
  Result<Bytes> plainProperty(FourCC id) const;
  Result<OwnedObject> settings() const;
  Status takeSettings(FoundationObject stages);

  Status pull(AudioConverterInputProc supply, RefCon refCon, uint32_t packets);
  Status convertLinear(std::span<const ByteSpan> buffers, size_t frames, bool last);
  void convertChannel(size_t channel, const uint8_t* first, size_t frames, bool last);
  size_t queuedPackets() const { return (queues_.front().size() - delivered_) / output_.bytesPerPacket; }

  const AudioStreamFormat& linearInput() const { return decoder_ ? decoder_->linearFormat() : input_; }
  const AudioStreamFormat& linearOutput() const {
    if (encoder_) return encoder_->linearFormat();
    return wideEncoder_ ? wideEncoder_->linearFormat() : output_;
  }

  AudioStreamFormat input_;
  AudioStreamFormat output_;
  std::optional<standin::PacketCoder> decoder_;
  std::optional<standin::PacketCoder> encoder_;
  std::optional<standin::PacketCoder> wideEncoder_;  // of linear output, which is no codec's to its clients
  Bytes decoderCookie_;
  Bytes inputLayout_;
  Bytes outputLayout_;
  uint32_t rateQuality_ = kNormalQuality;
  bool codecChoosesRate_ = false;

  bool started_ = false;  // settings are fixed from then on
  bool ended_ = false;
  AudioBuffers inputList_;
  std::vector<standin::Resampler> resamplers_;  // one for each channel, when the rate changes
  std::vector<float> samples_;
  std::vector<float> resampled_;
  std::vector<double> unchanged_;
  Bytes decoded_;
  Bytes toEncode_;
  std::vector<Bytes> queues_;
  size_t delivered_ = 0;  // of each queue
  standin::Counted counted_{"audio converter"};
};

}  // namespace kv
