/*
 * Fills in, checks, names and prints stream formats, and finds out which ones can be encoded.
 * Linear formats are completed by arithmetic on their bit depth and channels, while other formats
 * are completed from what the codec reports. The canonical and writable variants set a few fields
 * and then go through the same completion. The encodable list is drawn from the registered
 * compressors on each request, so it follows changes in the registry. The two answer helpers at
 * the end apply the size rules for returning a property's value.
 */
#include "standin/audio/stream_formats.h"

#include <algorithm>
#include <bit>

#include "host/sound.h"
#include "standin/audio/channel_layouts.h"
#include "standin/core/services.h"
#include "standin/component_manager/registry.h"
#include "standin/sound/linear_stage.h"

namespace kv::standin {
namespace {

// As stream formats, these are kinds of linear sound.
constexpr FourCC kWidePcmCodes[] = {"in24"_4cc, "in32"_4cc, "fl32"_4cc, "fl64"_4cc};

Status CompleteLinear(AudioStreamFormat& format) {
  if (format.bitsPerChannel == 0) {
    format.bitsPerChannel = format.formatFlags & kPcmIsFloat ? 32 : 16;
    // Set for float too at this point; the float check below takes it away again.
    format.formatFlags |= kPcmIsSignedInteger;
  }
  if (format.bitsPerChannel > 64) return Status::WrongFormat;
  if (format.formatFlags & kPcmIsFloat) format.formatFlags &= ~kPcmIsSignedInteger;
  format.formatFlags |= kPcmIsPacked;
  // Without interleaving each channel has a buffer of its own, so a frame counts one sample in it.
  const uint32_t samples = format.formatFlags & kPcmIsNonInterleaved ? 1 : format.channelsPerFrame;
  // Bits are rounded up to whole bytes. For 24-bit stereo that is 3 bytes a sample, giving 6 per
  // frame interleaved and 3 when not.
  format.bytesPerPacket = format.bytesPerFrame = (format.bitsPerChannel + 7) / 8 * samples;
  format.framesPerPacket = 1;
  return Status::Ok;
}

Status Complete(AudioStreamFormat* format) {
  // The upper bound also keeps the cast to 16 bits below from losing anything.
  if (format->channelsPerFrame == 0 || format->channelsPerFrame > kMostAudioChannels) return Status::WrongFormat;
  if (format->format == kLinearPcmFormat) return CompleteLinear(*format);
  SoundCompressionInfo info;
  const Status status = HostGetCompressionInfo(kSoundFixedPackets, format->format,
                                               static_cast<uint16_t>(format->channelsPerFrame), 16, &info);
  if (status != Status::Ok) return status == Status::OutOfMemory ? status : Status::WrongFormat;
  // A packet size of 0 stands for packets that vary in size. The assignment that follows rewrites
  // the entire format, clearing flags and bit depth and keeping the rate, code and channels. An
  // earlier failure leaves the format as it was.
  const uint32_t bytes = info.compressionID == kSoundVariablePackets ? 0 : info.bytesPerFrame;
  *format = {.sampleRate = format->sampleRate,
             .format = format->format,
             .bytesPerPacket = bytes,
             .framesPerPacket = info.samplesPerPacket,
             .bytesPerFrame = info.samplesPerPacket == 1 ? bytes : 0,
             .channelsPerFrame = format->channelsPerFrame};
  return Status::Ok;
}

// The rate is checked here and the channel count in Complete, after the format has been
// overwritten. The result is 32-bit float with 4 bytes per frame, whatever the number of channels.
Status FillCanonical(AudioStreamFormat* format, double sampleRate, uint32_t channels) {
  if (!kLinearRates.contains(sampleRate)) return Status::WrongFormat;
  *format = {.sampleRate = sampleRate,
             .format = kLinearPcmFormat,
             .formatFlags = kPcmIsFloat | kPcmIsNonInterleaved,
             .channelsPerFrame = channels};
  return Complete(format);
}

// Rebuilds the canonical format from the rate and channels and compares the whole, so a single
// differing size or flag is enough for false.
bool IsCanonical(const AudioStreamFormat& format) {
  AudioStreamFormat canonical;
  return FillCanonical(&canonical, format.sampleRate, format.channelsPerFrame) == Status::Ok && format == canonical;
}

// An encodable format passes unchanged. Another non-linear one is replaced by linear sound at its
// rate and channels, which completes to signed 16-bit. Linear input keeps its sample type but
// becomes interleaved, so canonical stereo goes from 4 to 8 bytes per frame.
Status MakeWritable(AudioStreamFormat* format) {
  if (format->format != kLinearPcmFormat) {
    if (IsEncodable(format->format)) return Status::Ok;
    *format = {format->sampleRate, kLinearPcmFormat, 0, 0, 0, 0, format->channelsPerFrame};
  }
  format->formatFlags &= ~kPcmIsNonInterleaved;
  return Complete(format);
}

void SwapLayout(void* layout, size_t size) {
  auto* bytes = static_cast<uint8_t*>(layout);
  // The layout is treated as a run of 32-bit words, and a tail shorter than four bytes stays as it
  // is. The size is in bytes.
  for (size_t at = 0; at + sizeof(uint32_t) <= size; at += sizeof(uint32_t)) {
    std::reverse(bytes + at, bytes + at + sizeof(uint32_t));
  }
}

void SwapFormat(AudioStreamFormat* format) {
  auto* bytes = reinterpret_cast<uint8_t*>(format);
  // The rate is an eight-byte double at the front and has to be reversed as one unit; the
  // remaining fields are 32-bit words.
  std::reverse(bytes, bytes + sizeof(double));
  SwapLayout(bytes + sizeof(double), sizeof *format - sizeof(double));
}

void PrintFormat(FILE* stream, const char* leading, const char* label, const AudioStreamFormat& format) {
  std::fprintf(stream, "%s%s '%s' %g Hz, %u channels, %u bits, flags 0x%X, packets of %u frames in %u bytes\n",
               leading, label, FourCCText(format.format).c_str(), format.sampleRate, format.channelsPerFrame,
               format.bitsPerChannel, format.formatFlags, format.framesPerPacket, format.bytesPerPacket);
}

void PrintLayout(FILE* stream, const char* leading, const char* label, const void* layout, size_t size) {
  const Result<ChannelLayout> known = ChannelLayout::Of({static_cast<const uint8_t*>(layout), size});
  std::fprintf(stream, "%s%s %s\n", leading, label, known ? known->name().c_str() : "(damaged)");
}

void PrintCookie(FILE* stream, const char* leading, const char* label, const void* cookie, size_t size) {
  std::fprintf(stream, "%s%s", leading, label);
  for (uint8_t byte : ByteSpan(static_cast<const uint8_t*>(cookie), size)) std::fprintf(stream, " %02X", byte);
  std::fputc('\n', stream);
}

const Services kServices{
    Serve(HostFillCanonicalStreamFormat, FillCanonical),
    Serve(HostIsCanonicalStreamFormat, IsCanonical),
    Serve(HostCompleteStreamFormat, Complete),
    Serve(HostGroup2Routine516, MakeWritable),
    Serve(HostSwapStreamFormatToBigEndian, SwapFormat),
    Serve(HostSwapChannelLayoutToBigEndian, SwapLayout),
    Serve(HostPrintStreamFormat, PrintFormat),
    Serve(HostPrintChannelLayout, PrintLayout),
    Serve(HostPrintMagicCookie, PrintCookie),
};

}  // namespace

// A search with no subtype visits every visible compressor. Codes for linear sound are dropped
// because the first entry already covers them, and a code served by several compressors is listed
// once.
std::vector<FourCC> EncodableFormats() {
  std::vector<FourCC> formats{kLinearPcmFormat};
  for (Component next; (next = HostFindNextComponent(next, {kSoundCompressorType}));) {
    const FourCC format = DescribeComponent(next).subtype;
    const bool isLinear = IsLinearFormat(format) || std::ranges::count(kWidePcmCodes, format) != 0;
    if (!isLinear && std::ranges::count(formats, format) == 0) formats.push_back(format);
  }
  return formats;
}

bool IsEncodable(FourCC format) {
  return std::ranges::count(EncodableFormats(), format) != 0;
}

std::string NameOfFormat(FourCC format) {
  if (format == kLinearPcmFormat) return "Linear PCM";
  for (FourCC type : {kSoundCompressorType, kSoundDecompressorType}) {
    // Zero would match any subtype in the search and return some unrelated codec's name, so it
    // skips the lookup.
    const Component codec = format != 0 ? HostFindNextComponent({}, {type, format}) : Component();
    if (codec) return RegistrationOf(codec)->name;
  }
  return {};
}

// On entry the size is the buffer's capacity, which may exceed the answer; on success it becomes
// the number of bytes written. A failure changes neither the size nor the buffer.
Status AnswerBytes(ByteSpan answer, uint32_t* size, void* value) {
  if (!size || !value) return Status::BadParameter;
  if (*size < answer.size()) return Status::PropertySizeMismatch;
  std::ranges::copy(answer, static_cast<uint8_t*>(value));
  *size = static_cast<uint32_t>(answer.size());
  return Status::Ok;
}

Status AnswerObject(Result<OwnedObject> answer, uint32_t* size, void* value) {
  KV_TRY(answer.status());
  KV_TRY(AnswerBytes(MemoryOf(answer->get()), size, value));
  // Ownership passes to the caller only once the pointer has been copied out. On the failing paths
  // above, the object is still owned here and is released on return.
  static_cast<void>(answer->release());
  return Status::Ok;
}

}  // namespace kv::standin
