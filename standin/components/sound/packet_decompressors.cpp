// Decompressors of the formats that the library only compresses: G.711, IMA 4:1 and Voxa.
#include <algorithm>

#include "base/numeric.h"
#include "sound/common/ima_tables.h"
#include "standin/components/sound/host_codec.h"
#include "standin/sound/voxa.h"

namespace kv::standin {
namespace {

// `frames` counts the samples of one channel in a packet, and `bytes` is the size of that
// channel's packet.
constexpr SoundCompressionInfo PacketInfo(FourCC format, uint16_t frames, uint16_t bytes) {
  return {.format = format,
          .compressionID = kSoundFixedPackets,
          .samplesPerPacket = frames,
          .bytesPerPacket = bytes,
          .bytesPerSample = 2};
}

// Each of these decodes the packets of one channel, to samples that lie `stride` apart.

struct ALawChannel {
  static constexpr SoundCompressionInfo kInfo = PacketInfo("alaw"_4cc, 1, 1);

  // A packet is a single sample, so the stride has no use. The byte 0xD5 becomes 0x80, which is
  // segment 0 with a middle of 8 and gives 8; 0xAA becomes 0xFF, segment 7, and gives (256 + 248)
  // << 6 = 32256. A set top bit means positive here, the reverse of mu-law.
  void decode(const uint8_t* packet, int16_t* sample, size_t) {
    const int code = *packet ^ 0x55;
    const int segment = code >> 4 & 7;
    // The 8 is half a step of 16, so the result lies in the middle of the range that the code
    // stands for.
    const int middle = (code & 0xF) * 16 + 8;
    const int magnitude = segment == 0 ? middle : (256 + middle) << (segment - 1);
    *sample = static_cast<int16_t>(code & 0x80 ? magnitude : -magnitude);
  }
};

struct MuLawChannel {
  static constexpr SoundCompressionInfo kInfo = PacketInfo("ulaw"_4cc, 1, 1);
  static constexpr int kBias = 132;

  void decode(const uint8_t* packet, int16_t* sample, size_t) {
    const int code = *packet ^ 0xFF;
    // The bias is added before the shift and taken off after it, which makes the segments join up.
    // The byte 0xFF becomes 0 and gives 132 - 132 = 0; the byte 0x00 becomes 0xFF and gives -((252
    // << 7) - 132) = -32124.
    const int magnitude = (((code & 0xF) * 8 + kBias) << (code >> 4 & 7)) - kBias;
    *sample = static_cast<int16_t>(code & 0x80 ? -magnitude : magnitude);
  }
};

struct Ima4Channel {
  static constexpr SoundCompressionInfo kInfo = PacketInfo("ima4"_4cc, 64, 34);

  void decode(const uint8_t* packet, int16_t* samples, size_t stride) {
    // The head has only the top bits of the predictor. Where they agree, ours has the others.
    const int head = LoadBig<int16_t>(packet);
    // The low seven bits of the head are the step index, so only the top nine can be compared.
    // With a predictor of 1000, whose top bits are 7, a head of 7 there keeps 1000, while a head
    // of 8 sets it to 1024.
    if (head >> 7 != predictor >> 7) predictor = head & ~0x7F;
    // Seven bits can say up to 127, which is past the end of the step table.
    int index = std::min(head & 0x7F, sound::kImaMaxStepIndex);
    for (size_t i = 0; i < kInfo.samplesPerPacket; ++i) {
      // The low half of each byte comes first. The 64 codes fill the 32 bytes after the two of the
      // head.
      const int code = packet[2 + i / 2] >> (i % 2 * 4) & 0xF;
      const int step = sound::kImaSteps[index];
      int change = step >> 3;
      // Each of the three bits adds the step, its half or its quarter, on top of the eighth above.
      // For a step of 16 and a code of 5 this is 2 + 16 + 4 = 22; a code of 13 has the sign bit
      // too and subtracts 22.
      for (int bit = 0; bit < 3; ++bit) change += code & 4 >> bit ? step >> bit : 0;
      // The clamped value is both the sample and the next predictor, so an overflow does not carry
      // on into later samples.
      predictor = samples[i * stride] = ClampToInt16(code & 8 ? predictor - change : predictor + change);
      index = std::clamp(index + sound::kImaIndexAdjustments[code & 7], 0, sound::kImaMaxStepIndex);
    }
  }

  // Carried from packet to packet, so each channel needs an object of its own that lives as long
  // as the sound.
  int predictor = 0;
};

template <FourCC Format, int16_t CompressionID, VoxaRatio Ratio>
struct VoxaDecoder {
  static constexpr SoundCompressionInfo kInfo{.format = Format,
                                              .compressionID = CompressionID,
                                              .samplesPerPacket = kVoxaPacketFrames,
                                              .bytesPerPacket = static_cast<uint16_t>(Ratio),
                                              .bytesPerSample = 1};

  void decode(const uint8_t* packet, int16_t* samples, size_t stride) {
    state.decode(Ratio, packet, samples, stride);
  }

  VoxaChannel state;
};

template <class Channel>
struct PacketDecompressor {
  static constexpr SoundCompressionInfo kInfo = Channel::kInfo;
  static constexpr FourCC kOutputFormat = "sowt"_4cc;

  Status convert(SoundDataRecord& input, SoundDataRecord& output) {
    const size_t count = input.channels;
    // The samples are written as int16_t in the machine's own order, which is 'sowt' on a
    // little-endian machine, so no other sample size can be served.
    if (count == 0 || output.sampleSize != 16) return Status::BadParameter;
    // Channels that exist already keep their state between calls; only added ones start afresh.
    channels.resize(count);
    // Only whole packets are decoded. With 64 samples to a packet, a count of 150 gives 128, and
    // the other 22 stay in the input's record.
    output.sampleCount = input.sampleCount - input.sampleCount % kInfo.samplesPerPacket;
    samples.resize(output.sampleCount * count);
    for (size_t frame = 0; frame < output.sampleCount; frame += kInfo.samplesPerPacket) {
      // The packets of the channels take turns, while the output is interleaved by sample. In the
      // second stereo round of 64-sample packets, channel 1 starts at samples[129] and writes
      // every second element.
      for (size_t c = 0; c < count; ++c, input.buffer += kInfo.bytesPerPacket) {
        channels[c].decode(input.buffer, &samples[frame * count + c], count);
      }
    }
    input.sampleCount -= output.sampleCount;
    // Points into `samples`, so it holds until the next call resizes or overwrites that vector.
    output.buffer = reinterpret_cast<const uint8_t*>(samples.data());
    return Status::Ok;
  }

  std::vector<Channel> channels;
  std::vector<int16_t> samples;
};

template <class Channel>
BuiltInComponent Decompressor(std::string name) {
  return RegisterHostCodec<PacketDecompressor<Channel>>(kSoundDecompressorType, std::move(name));
}

const BuiltInComponent kDecompressors[] = {
    Decompressor<ALawChannel>("A-law 2:1"),
    Decompressor<MuLawChannel>("mu-law 2:1"),
    Decompressor<Ima4Channel>("IMA 4:1"),
    Decompressor<VoxaDecoder<"VOX3"_4cc, kSoundVoxa3, VoxaRatio::ThreeToOne>>("Voxa 3:1"),
    Decompressor<VoxaDecoder<"VOX6"_4cc, kSoundVoxa6, VoxaRatio::SixToOne>>("Voxa 6:1"),
};

}  // namespace
}  // namespace kv::standin
