// The properties of audio formats and channel layouts.
#include "base/byte_reader.h"
#include "host/audio_converter.h"
#include "host/components.h"
#include "host/resources.h"
#include "host/sound_components.h"
#include "standin/audio/channel_layouts.h"
#include "standin/audio/stream_formats.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

// Answers 1 or 0. Linear sound needs no codec, so it is settled before the lookup. For the rest a
// compressor is preferred and a decompressor is the fallback, so a format that can only be decoded
// still gets an answer.
Result<uint32_t> IsVariable(FourCC format) {
  if (format == kLinearPcmFormat) return 0u;
  Component codec = HostFindNextComponent({}, {kSoundCompressorType, format});
  if (!codec) codec = HostFindNextComponent({}, {kSoundDecompressorType, format});
  if (!codec) return Status::WrongFormat;
  OwnedHandle resource;
  const Status status = HostGetComponentPublicResource(codec, kSoundCodecInfoResource, 1, resource.out());
  // Only a lack of memory ends the query here. Other failures, such as a codec without this
  // resource, go on to the read below.
  if (status == Status::OutOfMemory) return status;
  ByteReader info(BytesOf(resource));
  info.skip(4);
  // The masked bits are compared as a whole, not tested for nonzero, so another nonzero value
  // under the mask answers 0.
  return uint32_t{(info.big<uint32_t>() & kSoundBitRateMask) == kSoundVariableBitRate};
}

// The specifier holds two pointers with their sizes, not the layouts themselves, so both layouts
// must stay readable for the whole call.
Result<Bytes> MixMap(ByteSpan specifier) {
  const std::optional<ChannelLayoutPair> pair = ValueIn<ChannelLayoutPair>(specifier);
  if (!pair) return Status::BadParameter;
  KV_TRY_ASSIGN(const auto source,
                ChannelLayout::Of({static_cast<const uint8_t*>(pair->source), pair->sourceSize}));
  KV_TRY_ASSIGN(const auto destination,
                ChannelLayout::Of({static_cast<const uint8_t*>(pair->destination), pair->destinationSize}));
  return CopyOf(MemoryOf(source.mixInto(destination)));
}

// Builds the complete answer as bytes. GetInfo uses just their number and GetValue copies them, so
// the announced size and the delivered value come from the same code.
Result<Bytes> PlainProperty(FourCC id, ByteSpan specifier) {
  if (id == kEncodableFormats) return CopyOf(MemoryOf(EncodableFormats()));
  if (id == kLayoutMixMap) return MixMap(specifier);
  if (id == kLayoutChannelCount || id == kLayoutTag || id == kLayoutRoleBitmap) {
    KV_TRY_ASSIGN(const ChannelLayout layout, ChannelLayout::Of(specifier));
    const std::optional<uint32_t> answer = id == kLayoutTag          ? layout.tag()
                                           : id == kLayoutRoleBitmap ? layout.roleBitmap()
                                                                     : layout.channels();
    // A valid layout may still have no answer to the question, which is a different failure from
    // one that ChannelLayout::Of rejects.
    if (!answer) return Status::WrongFormat;
    return CopyOf(MemoryOf(*answer));
  }
  if (id == kEncodableChannelCounts) {
    const FourCC format = ValueIn<AudioStreamFormat>(specifier).value_or(AudioStreamFormat()).format;
    if (!IsEncodable(format)) return Status::WrongFormat;
    // The answer is an array of 32-bit counts. Linear sound gives one entry of four bytes, and an
    // encoded format gives the two entries 1 and 2, eight bytes.
    return CopyOf(MemoryOf(format == kLinearPcmFormat ? std::vector{kAnyChannelCount}
                                                      : std::vector{1u, kMostEncodedChannels}));
  }
  // Unknown properties are turned away before the specifier is read, so they answer NoSuchProperty
  // even when it is empty.
  if (id != kFormatIsVariable && id != kEncodableRates) return Status::NoSuchProperty;
  const FourCC format = ValueIn<FourCC>(specifier).value_or(0);
  // Zero must stop here because a component search takes it as a wildcard, and IsVariable would
  // then describe whichever codec came first.
  if (format == 0) return Status::BadParameter;
  if (id == kFormatIsVariable) {
    KV_TRY_ASSIGN(const uint32_t variable, IsVariable(format));
    return CopyOf(MemoryOf(variable));
  }
  if (!IsEncodable(format)) return Status::NoEncodableRates;
  return CopyOf(MemoryOf(format == kLinearPcmFormat ? ValueRange() : kEncodedRates));
}

Result<std::string> NameProperty(FourCC id, ByteSpan specifier) {
  if (id == kLayoutName) {
    KV_TRY_ASSIGN(const ChannelLayout layout, ChannelLayout::Of(specifier));
    return layout.name();
  }
  // A specifier too short for a stream format falls back to a default one, and an empty name is
  // then turned into WrongFormat.
  std::string name = NameOfFormat(ValueIn<AudioStreamFormat>(specifier).value_or(AudioStreamFormat()).format);
  if (name.empty()) return Status::WrongFormat;
  return name;
}

// Only the codec can read its cookie.
Status CompleteFromCookie(ByteSpan cookie, AudioStreamFormat& format) {
  if (cookie.empty() || format.format == kLinearPcmFormat) return HostCompleteStreamFormat(&format);
  // The cookie is applied by opening a real encoder from canonical linear sound, with the caller's
  // rate and channels, and reading back the output format it settles on.
  KV_TRY_ASSIGN(const AudioStreamFormat source, CanonicalFormat(format.sampleRate, format.channelsPerFrame));
  KV_TRY_ASSIGN(const OwnedAudioConverter encoder, NewAudioConverter(source, format));
  KV_TRY(SetConverterProperty(encoder, kConverterEncoderCookie, cookie));
  KV_TRY_ASSIGN(format, ConverterProperty<AudioStreamFormat>(encoder, kConverterOutputFormat));
  return Status::Ok;
}

bool IsName(FourCC id) {
  return id == kFormatName || id == kLayoutName;
}

// Names and the cookie's format have fixed sizes and are answered without a look at the specifier.
// Other properties are computed in full, so a bad specifier fails here just as in GetValue.
Status GetInfo(FourCC id, uint32_t specifierSize, const void* specifier, uint32_t* size) {
  if (IsName(id) || id == kFormatFromCookie) {
    *size = IsName(id) ? sizeof(FoundationObject) : sizeof(AudioStreamFormat);
    return Status::Ok;
  }
  KV_TRY_ASSIGN(const Bytes bytes,
                PlainProperty(id, {static_cast<const uint8_t*>(specifier), specifierSize}));
  *size = static_cast<uint32_t>(bytes.size());
  return Status::Ok;
}

Status GetValue(FourCC id, uint32_t specifierSize, const void* specifierBytes, uint32_t* size, void* value) {
  const ByteSpan specifier(static_cast<const uint8_t*>(specifierBytes), specifierSize);
  if (id == kFormatFromCookie) {
    // This value is input as well as output: the caller's partly filled format is completed in
    // place. The size must therefore match exactly, where other properties accept a larger buffer.
    if (*size != sizeof(AudioStreamFormat)) return Status::PropertySizeMismatch;
    return CompleteFromCookie(specifier, *static_cast<AudioStreamFormat*>(value));
  }
  if (IsName(id)) {
    KV_TRY_ASSIGN(const std::string name, NameProperty(id, specifier));
    return AnswerObject(NewStringObject(name), size, value);
  }
  KV_TRY_ASSIGN(const Bytes bytes, PlainProperty(id, specifier));
  return AnswerBytes(bytes, size, value);
}

const Services kServices{
    Serve(HostGetAudioFormatPropertyInfo, GetInfo),
    Serve(HostGetAudioFormatProperty, GetValue),
};

}  // namespace
}  // namespace kv::standin
