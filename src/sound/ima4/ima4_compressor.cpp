// The IMA 4:1 compressor.
#include "sound/common/sound_compressor.h"
#include "sound/ima4/ima4_encoder.h"

namespace kv::sound {
namespace {

struct Ima4Coder : BasicSoundCoder {
  static constexpr PacketFormat kFormat{
      .code = "ima4"_4cc, .frames = Ima4Encoder::kPacketFrames, .bytes = Ima4Encoder::kPacketBytes};

  void encode(const LinearFrames& input, uint8_t* packets) {
    encoder.encode(input.samples, input.frames, input.channels, packets);
  }

  // Each channel's predictor carries on from one encode call to the next, so sound that does not
  // follow on from the last has to begin with a new encoder.
  void restart() { encoder = {}; }

  Ima4Encoder encoder;
};

}  // namespace

KV_EXPORT_COMPONENT(IMACompDispatch, kSoundCompressorRoutines<Ima4Coder>);

}  // namespace kv::sound
