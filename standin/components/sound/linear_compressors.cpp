// The 'twos' and 'sowt' "compressors", which turn any linear samples into signed ones of their byte order.
#include "standin/components/sound/host_codec.h"
#include "standin/sound/linear_stage.h"

namespace kv::standin {
namespace {

template <FourCC Format>
struct LinearCompressor {
  static constexpr SoundCompressionInfo kInfo{
      .format = Format, .samplesPerPacket = 1, .bytesPerPacket = 2, .bytesPerSample = 2};
  static constexpr FourCC kOutputFormat = Format;

  Status convert(SoundDataRecord& input, SoundDataRecord& output) {
    // The output's sample size may have come from SetOutput, so it need not be 16 bits. A pair of
    // format and size that has no linear form is refused.
    const auto inputForm = LinearFormOf(input.format, input.sampleSize);
    const auto outputForm = LinearFormOf(Format, output.sampleSize);
    if (!inputForm || !outputForm || input.channels == 0) return Status::BadParameter;
    const LinearSound from{*inputForm, input.channels};
    // Must be worked out before the exchange below sets the input's count to zero.
    const size_t bytes = input.sampleCount * from.frameBytes();
    // The stage is built anew on each call, since the input's form or channels may differ from the
    // last. It is a member so that the buffer it returns can outlive this call.
    output.buffer =
        stage.emplace(from, LinearSound{*outputForm, input.channels}).process({input.buffer, bytes}).data();
    // Everything is consumed at once: 100 stereo frames of 8-bit samples move the input on by 200
    // bytes and leave it a count of 0.
    output.sampleCount = std::exchange(input.sampleCount, 0);
    input.buffer += bytes;
    return Status::Ok;
  }

  std::optional<LinearStage> stage;
};

const BuiltInComponent kCompressors[] = {
    RegisterHostCodec<LinearCompressor<"twos"_4cc>>(kSoundCompressorType, "16-bit Big-endian"),
    RegisterHostCodec<LinearCompressor<"sowt"_4cc>>(kSoundCompressorType, "16-bit Little-endian"),
};

}  // namespace
}  // namespace kv::standin
