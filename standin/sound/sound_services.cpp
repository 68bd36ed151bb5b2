/*
 * Answers queries about sound formats, codes Voxa packets directly, and exposes the sound
 * converter through plain function calls. Format queries go either to arithmetic on the sample
 * size or to an installed codec. A converter handle is a heap-allocated SoundConverterRecord that
 * OpenConverter gives to the caller and CloseConverter deletes; the calls between are forwarded to
 * its methods after a null check.
 */
#include <cstring>
#include <memory>

#include "standin/core/services.h"
#include "standin/sound/sound_converter.h"
#include "standin/sound/voxa.h"

namespace kv::standin {
namespace {

constexpr uint32_t kSoundServicesVersion = 0x03600000;

Result<SoundCompressionInfo> LinearInfo(FourCC format, uint16_t channels, uint16_t sampleSize) {
  // Sizes round up to whole bytes, so 12 bits take 2. A size of 0 gives 0 bytes and is refused, as
  // is a frame too large for its 16-bit field.
  const auto bytes = static_cast<uint16_t>((sampleSize + 7) / 8);
  if (bytes == 0 || bytes * channels > UINT16_MAX) return Status::BadParameter;
  if (format == 0 || format == "NONE"_4cc) format = bytes == 1 ? "raw "_4cc : "twos"_4cc;
  return SoundCompressionInfo{.format = format,
                              .compressionID = kSoundUncompressed,
                              .samplesPerPacket = 1,
                              .bytesPerPacket = bytes,
                              .bytesPerFrame = static_cast<uint16_t>(bytes * channels),
                              .bytesPerSample = bytes};
}

Result<SoundCompressionInfo> CodedInfo(FourCC format, uint32_t channels) {
  // The decompressor is asked first, and a compressor only where there is none. The codec is
  // opened just for this query and must hear the channel count before it is asked for its sizes.
  Component found = HostFindNextComponent({}, {kSoundDecompressorType, format});
  if (!found) found = HostFindNextComponent({}, {kSoundCompressorType, format});
  if (!found) return Status::UnknownSoundCompression;
  KV_TRY_ASSIGN(const OwnedComponent codec, OpenComponent(found));
  Ignore(SoundComponentSetInfo(codec, nullptr, kSoundInfoInputChannels, &channels));
  return CompressionInfoOf(codec, static_cast<uint16_t>(channels));
}

Status GetCompressionInfo(int16_t id, FourCC format, uint16_t channels, uint16_t sampleSize,
                          SoundCompressionInfo* info) {
  if (!info || channels == 0) return Status::BadParameter;
  // These two ids decide the format themselves and override the one passed in. Other ids only have
  // to lie within the accepted range; the format then decides.
  if (id == kSoundVoxa3 || id == kSoundVoxa6) {
    format = id == kSoundVoxa3 ? "VOX3"_4cc : "VOX6"_4cc;
  } else if (id > kSoundUncompressed || id < kSoundVariablePackets) {
    return Status::UnknownSoundCompression;
  }
  KV_TRY_ASSIGN(
      *info, IsLinearFormat(format) ? LinearInfo(format, channels, sampleSize) : CodedInfo(format, channels));
  return Status::Ok;
}

template <VoxaRatio Ratio>
void CompressVoxa(const uint8_t* samples, uint8_t* packets, uint32_t frames, const VoxaState* before,
                  VoxaState* after, uint32_t channels, uint32_t channel) {
  static_assert(sizeof(VoxaChannel) <= sizeof(VoxaState));
  // Working on a local copy of the state lets `before` and `after` be the same object.
  VoxaChannel coder;
  std::memcpy(static_cast<void*>(&coder), before, sizeof coder);
  // Only whole packets of 6 frames are coded: 20 frames make 3 packets and the last 2 frames are
  // left out. Channels count from 1, so channel 2 of stereo starts at the second byte and steps by
  // 2.
  for (size_t i = 0; i < frames / kVoxaPacketFrames; ++i) {
    coder.encode(Ratio, samples + i * kVoxaPacketFrames * channels + channel - 1, channels,
                 packets + i * static_cast<size_t>(Ratio));
  }
  std::memcpy(after->bytes, &coder, sizeof coder);
}

Status OpenConverter(const SoundDataRecord& input, const SoundDataRecord& output, SoundConverter* result) {
  *result = nullptr;
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  // The unique_ptr frees the converter if open() fails, and the caller's result then stays null.
  auto converter = std::make_unique<SoundConverterRecord>();
  KV_TRY(converter->open(input, output));
  *result = converter.release();
  return Status::Ok;
}

Status CloseConverter(SoundConverter converter) {
  // Deleting null does nothing, so closing a null converter succeeds, unlike the other calls on
  // one.
  delete converter;
  return Status::Ok;
}

Status ConvertBuffer(SoundConverter converter, const void* input, uint32_t inputBytes, void* output,
                     uint32_t* packets, uint32_t* bytes) {
  if (!converter) return Status::BadParameter;
  return converter->convert({static_cast<const uint8_t*>(input), inputBytes}, output, packets, bytes);
}

template <auto Method, class... Args>
Status OnConverter(SoundConverter converter, Args... args) {
  return converter ? (converter->*Method)(args...) : Status::BadParameter;
}

const Services kServices{
    Serve(HostGetSoundServicesVersion, [] { return kSoundServicesVersion; }),
    Serve(HostGetCompressionInfo, GetCompressionInfo),
    Serve(HostCompressVoxa3, CompressVoxa<VoxaRatio::ThreeToOne>),
    Serve(HostCompressVoxa6, CompressVoxa<VoxaRatio::SixToOne>),
    Serve(HostOpenSoundConverter, OpenConverter),
    Serve(HostCloseSoundConverter, CloseConverter),
    Serve(HostGetSoundConverterInfo, OnConverter<&SoundConverterRecord::getInfo>),
    Serve(HostSetSoundConverterInfo, OnConverter<&SoundConverterRecord::setInfo>),
    Serve(HostGetSoundConverterBufferSizes, OnConverter<&SoundConverterRecord::getBufferSizes>),
    Serve(HostBeginSoundConversion, OnConverter<&SoundConverterRecord::begin>),
    Serve(HostConvertSoundBuffer, ConvertBuffer),
    Serve(HostFillSoundConverterBuffer, OnConverter<&SoundConverterRecord::fill>),
    Serve(HostEndSoundConversion, OnConverter<&SoundConverterRecord::end>),
};

}  // namespace
}  // namespace kv::standin
