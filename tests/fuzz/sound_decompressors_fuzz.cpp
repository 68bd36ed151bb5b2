// Sound of any content for each of the library's sound decompressors, in a number of channels, at a rate,
// under a 'wave' list and into an output that the input chooses: through the host's converter, cut into
// pieces of a chosen size, or handed to the component alone in records of chosen counts. DV frames
// have a fixed size, so their input is repeated or padded to whole frames, or passed as it is.
#include <algorithm>
#include <array>
#include <bit>

#include "dv/common/dif_layout.h"
#include "fuzz_host.h"
#include "host/wave_list.h"
#include "support/sound_conversion.h"

namespace kv::fuzz {
namespace {

using test::Bytes;

constexpr std::array kFormats{"fl32"_4cc,     "fl64"_4cc,      "in24"_4cc,     "in32"_4cc,
                              kMsAdpcmFormat, kDviAdpcmFormat, kDvAudioFormat, kVariableDvAudioFormat};
constexpr std::array kOutputs{"sowt"_4cc, "twos"_4cc, "raw "_4cc};
constexpr std::array<uint32_t, 4> kRates{8000, 32000, 44100, 48000};

bool IsDv(FourCC format) {
  return format == kDvAudioFormat || format == kVariableDvAudioFormat;
}

// Whole DV frames, 1 to 3 of either size, or the bytes as they are.
Bytes SoundBytes(FourCC format, uint8_t filled, Input bytes) {
  if (!IsDv(format) || filled % 3 == 2) return {bytes.begin(), bytes.end()};
  const size_t size = (1 + filled / 3 % 3) * (filled & 0x80 ? dv::kFrameBytes625 : dv::kFrameBytes525);
  if (filled % 3 == 0) return Repeated(bytes, size);
  Bytes padded(bytes.begin(), bytes.end());
  padded.resize(size);
  return padded;
}

// A source's record of `frames` holds their whole packets, as the codec describes them; only DV frames are
// measured by the record's buffer size instead, which their decompressor heeds.
Bytes RecordBytes(ComponentInstance codec, FourCC format, uint16_t channels, uint32_t frames, Bytes bytes) {
  constexpr std::array<size_t, 4> kSampleBytes{4, 8, 3, 4};  // in the order of kFormats
  const auto pcm = std::ranges::find(kFormats, format) - kFormats.begin();
  SoundCompressionInfo info;
  size_t size = 0;
  if (IsDv(format)) {
    size = bytes.size();
  } else if (pcm < std::ssize(kSampleBytes)) {
    size = frames * channels * kSampleBytes[pcm];
  } else if (SoundComponentGetInfo(codec, nullptr, kSoundInfoCompression, &info) == Status::Ok &&
             info.samplesPerPacket > 0) {
    size = size_t{frames} / info.samplesPerPacket * info.bytesPerFrame;
  }
  bytes.resize(size);
  return bytes;
}

// Reads every byte of each record that comes out, so that a sanitizer sees one that claims more.
void PullAll(test::SoundLinkUnderTest& link) {
  volatile uint8_t sum = 0;
  for (int pulls = 0; pulls < 16; ++pulls) {
    const Result<SoundDataRecord*> record = link.pull();
    if (!record || !*record) return;
    const SoundDataRecord& out = **record;
    // A record without samples to convert passes through as it came, without a buffer.
    const size_t size = out.buffer ? size_t{out.sampleCount} * out.channels * (out.sampleSize / 8) : 0;
    for (size_t i = 0; i < size; ++i) sum = sum + out.buffer[i];
    if (out.sampleCount == 0) return;
  }
}

void DecodeSound(Input input) {
  InputCursor cursor(input);
  const uint8_t choice = cursor.byte();
  const FourCC format = kFormats[choice % kFormats.size()];
  const auto channels = static_cast<uint16_t>(cursor.byte() % 4);  // 0 and 3 are refused
  const uint32_t rate = kRates[choice / kFormats.size() % kRates.size()];
  const uint8_t listed = cursor.byte();
  const FourCC output = kOutputs[listed / 8 % kOutputs.size()];
  Bytes list;
  if (listed & 1) list = test::FormatBlockList(format, cursor.take(cursor.byte()));
  if (listed & 2) list = PcmWaveList(format, listed & 4 ? std::endian::little : std::endian::big);

  if (choice & 0x80) {
    test::SoundLinkUnderTest link(kSoundDecompressorType, format);
    if (!list.empty()) Ignore(SoundComponentSetInfo(link, nullptr, kSoundInfoWaveList, list.data()));
    Ignore(link.setOutput(test::SoundFormat(output, channels, rate)));
    for (int records = 1 + cursor.byte() % 3; records > 0; --records) {
      const uint32_t frames = cursor.u16();
      const uint8_t filled = cursor.byte();
      const Input bytes = cursor.take(cursor.u16());
      ExtendedSoundDataRecord& record =
          link.queue(test::SoundFormat(format, channels, rate), frames,
                     RecordBytes(link, format, channels, frames, SoundBytes(format, filled, bytes)));
      record.data.flags = kSoundRecordExtended;
      record.extendedFlags = kSoundBufferSizeValid;
    }
    PullAll(link);
    return;
  }
  const test::SoundConversion conversion{test::SoundFormat(format, channels, rate),
                                         test::SoundFormat(output, channels, rate),
                                         list,
                                         {},
                                         1 + uint32_t{cursor.u16()}};
  const uint8_t filled = cursor.byte();
  Ignore(conversion.run(SoundBytes(format, filled, cursor.rest())).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::DecodeSound);
  return 0;
}
