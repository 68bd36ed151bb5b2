// The A-law and mu-law compressors.
#include "sound/common/sound_compressor.h"
#include "sound/g711/g711_encoder.h"

namespace kv::sound {
namespace {

// Ties a format code to its companding function at compile time. One byte comes out for each
// 16-bit sample, so `codes` needs room for `input.sampleCount()` bytes.
template <FourCC Format, auto Encode>
struct G711Coder : BasicSoundCoder {
  static constexpr PacketFormat kFormat{Format};

  void encode(const LinearFrames& input, uint8_t* codes) {
    Encode(input.samples, input.sampleCount(), codes);
  }
};

}  // namespace

KV_EXPORT_COMPONENT(aLawCompDispatch, kSoundCompressorRoutines<G711Coder<"alaw"_4cc, EncodeALaw>>);
KV_EXPORT_COMPONENT(uLawCompDispatch, kSoundCompressorRoutines<G711Coder<"ulaw"_4cc, EncodeMuLaw>>);

}  // namespace kv::sound
