// The Voxa 3:1 and 6:1 compressors. The host codes the samples, one channel at a time.
#include "host/sound.h"
#include "sound/common/sound_compressor.h"

namespace kv::sound {
namespace {

// Every packet codes 6 one-byte samples of one channel: 2 bytes make it 3:1, and 1 byte makes it
// 6:1.
template <FourCC Format, int16_t CompressionID, uint16_t PacketBytes, auto Compress>
class VoxaCoder : public BasicSoundCoder {
 public:
  static constexpr PacketFormat kFormat{.code = Format,
                                        .frames = 6,
                                        .bytes = PacketBytes,
                                        .input = SampleWidth::Byte,
                                        .compressionID = CompressionID};

  // One channel is coded straight into the output. With two, each is coded into the scratch buffer
  // and its packets are then dealt out in turn, left gaps being filled by the other channel. At 2
  // bytes a packet, packet 1 of channel 1 lands at byte (2 * 1 + 1) * 2 = 6.
  void encode(const LinearFrames& input, uint8_t* packets) {
    if (input.channels == 1) return encodeChannel(input, 0, packets);
    for (size_t channel = 0; channel < input.channels; ++channel) {
      encodeChannel(input, channel, scratch_.data());
      for (size_t i = 0; i < input.frames / kFormat.frames; ++i) {
        std::copy_n(&scratch_[i * PacketBytes], PacketBytes, packets + (2 * i + channel) * PacketBytes);
      }
    }
  }

  void restart() { states_ = {}; }

 private:
  // The same state goes in and comes out, so the next buffer continues where this one ended. The
  // host counts channels from 1.
  void encodeChannel(const LinearFrames& input, size_t channel, uint8_t* packets) {
    Compress(input.samples, packets, static_cast<uint32_t>(input.frames), &states_[channel],
             &states_[channel], static_cast<uint32_t>(input.channels), static_cast<uint32_t>(channel + 1));
  }

  std::array<VoxaState, kMaxChannels> states_;
  // Holds the packets of one channel for a full buffer.
  std::array<uint8_t, BufferFramesOf(kFormat) / kFormat.frames * PacketBytes> scratch_;
};

using Voxa3Coder = VoxaCoder<"VOX3"_4cc, kSoundVoxa3, 2, HostCompressVoxa3>;
using Voxa6Coder = VoxaCoder<"VOX6"_4cc, kSoundVoxa6, 1, HostCompressVoxa6>;

}  // namespace

KV_EXPORT_COMPONENT(Voxa3CompDispatch, kSoundCompressorRoutines<Voxa3Coder>);
KV_EXPORT_COMPONENT(Voxa6CompDispatch, kSoundCompressorRoutines<Voxa6Coder>);

}  // namespace kv::sound
