// Sound descriptions to and from stream formats, and from one version to another.
#include <algorithm>
#include <cmath>

#include "base/atoms.h"
#include "host/foundation.h"
#include "host/properties.h"
#include "host/sound.h"
#include "host/wave_list.h"
#include "standin/core/services.h"
#include "standin/sound_descriptions/extensions.h"
#include "standin/sound_descriptions/texts.h"

namespace kv::standin {
namespace {

using Parts = SoundDescriptionParts;

// The uncompressed formats that versions 0 and 1 can name. Those wider than 16 bits are big-endian unless
// their 'wave' list says otherwise.
struct PcmCode {
  FourCC code;
  uint32_t bits;
  uint32_t flags;
};
constexpr uint32_t kBigInteger = kPcmIsSignedInteger | kPcmIsBigEndian;
// Order matters, because FindPcmCode takes the first row that fits. Signed 24-bit samples are
// therefore written as 'in24', and the 'twos' row of that width serves only for reading. In the
// same way 16-bit samples are written as 'twos' or 'sowt', never as 'NONE' or 'raw '.
constexpr PcmCode kPcmCodes[] = {
    {"raw "_4cc, 8, 0},
    {"twos"_4cc, 8, kPcmIsSignedInteger},
    {"sowt"_4cc, 8, kPcmIsSignedInteger},
    {"NONE"_4cc, 8, 0},
    {"twos"_4cc, 16, kBigInteger},
    {"sowt"_4cc, 16, kPcmIsSignedInteger},
    {"NONE"_4cc, 16, kBigInteger},
    {"raw "_4cc, 16, kBigInteger},
    {"in24"_4cc, 24, kBigInteger},
    {"in32"_4cc, 32, kBigInteger},
    {"fl32"_4cc, 32, kPcmIsFloat | kPcmIsBigEndian},
    {"fl64"_4cc, 64, kPcmIsFloat | kPcmIsBigEndian},
    {"twos"_4cc, 24, kBigInteger},
    {"twos"_4cc, 32, kBigInteger},
    {"sowt"_4cc, 24, kPcmIsSignedInteger},
    {"sowt"_4cc, 32, kPcmIsSignedInteger},
};

// True for the codes with a single row: 'in24', 'in32', 'fl32' and 'fl64'. Such a code settles the
// width by itself, so the sample size of the description is ignored and the byte order comes from
// the 'wave' list. A second row for one of them would change how it is both read and written.
bool HasOneWidth(const PcmCode& pcm) {
  return std::ranges::count(kPcmCodes, pcm.code, &PcmCode::code) == 1;
}

AudioStreamFormat FormatOfVersion2(const SoundFormatDescriptionV2& description) {
  // Only with one frame to a packet is the size of a frame known. Otherwise 0 says that a frame
  // has no size of its own.
  const uint32_t bytesPerFrame = description.framesPerPacket == 1 ? description.bytesPerPacket : 0;
  return {description.sampleRate,     description.base.format,     description.formatFlags,
          description.bytesPerPacket, description.framesPerPacket, bytesPerFrame,
          description.channels,       description.bitsPerChannel};
}

// Needs channelsPerFrame already set, since the packet size is worked out from it.
void FillPcmFormat(const Parts& parts, const PcmCode& pcm, AudioStreamFormat& format) {
  format.format = kLinearPcmFormat;
  format.formatFlags = pcm.flags | kPcmIsPacked;
  const WaveExtensionAtomList wave{parts.extension(kWaveExtension).value_or(ByteSpan())};
  // The codes with several widths have their byte order in the table, so a 'wave' list cannot
  // change it for them.
  if (HasOneWidth(pcm) && wave.byteOrder() == std::endian::little) format.formatFlags &= ~kPcmIsBigEndian;
  format.bitsPerChannel = pcm.bits;
  format.framesPerPacket = 1;
  // One packet is one frame of all channels: 16 bits in stereo give 16 / 8 * 2 = 4 bytes.
  format.bytesPerPacket = format.bytesPerFrame = pcm.bits / 8 * format.channelsPerFrame;
}

// The packets of a format that no component knows stay 0. Without memory to ask, the format is not known
// to be unknown.
Status FillPacketSizes(const Parts& parts, AudioStreamFormat& format) {
  const auto base = parts.fixedPart<SoundFormatDescription>();
  SoundCompressionInfo info;
  // Version 1 carries its own packet numbers, so no component is asked. Version 0 has none, and
  // only a component for the format can supply them.
  if (parts.version() == 1) {
    const auto description = parts.fixedPart<SoundFormatDescriptionV1>();
    format.framesPerPacket = description.samplesPerPacket;
    // With variable packets the size stays 0, as no single number would hold for every packet.
    if (base.compressionId != kSoundVariablePackets) format.bytesPerPacket = description.bytesPerFrame;
  } else {
    const Status status =
        HostGetCompressionInfo(kSoundFixedPackets, base.format, static_cast<uint16_t>(base.channels),
                               static_cast<uint16_t>(base.sampleSize), &info);
    // Any other failure is let through and leaves the sizes at 0, so a description in an unknown
    // format can still be read.
    if (status == Status::OutOfMemory) return status;
    if (status == Status::Ok) {
      format.framesPerPacket = info.samplesPerPacket;
      if (info.compressionID != kSoundVariablePackets) format.bytesPerPacket = info.bytesPerFrame;
    }
  }
  if (format.framesPerPacket == 1) format.bytesPerFrame = format.bytesPerPacket;
  return Status::Ok;
}

// Version 2 states the whole format itself. For the older ones the code is looked up among the PCM
// rows first, and what is not found there counts as compressed.
Result<AudioStreamFormat> FormatOf(const Parts& parts) {
  if (parts.version() == 2) return FormatOfVersion2(parts.fixedPart<SoundFormatDescriptionV2>());
  const auto base = parts.fixedPart<SoundFormatDescription>();
  // The channel count is a signed 16-bit field. Going through uint16_t keeps a negative one from
  // growing into a huge 32-bit number: -1 becomes 65535.
  AudioStreamFormat format{.sampleRate = FixedToDouble(base.sampleRate),
                           .format = base.format,
                           .channelsPerFrame = static_cast<uint16_t>(base.channels)};
  // An 'in24' description usually says 16 in its sample size, as MakeVersion0Or1 writes it, and
  // must still be found as 24 bits. For 'twos' the sample size is what picks the row.
  const PcmCode* pcm = std::ranges::find_if(kPcmCodes, [&](const PcmCode& candidate) {
    return candidate.code == base.format &&
           (HasOneWidth(candidate) || candidate.bits == static_cast<uint32_t>(base.sampleSize));
  });
  if (pcm != std::end(kPcmCodes)) {
    FillPcmFormat(parts, *pcm, format);
  } else {
    KV_TRY(FillPacketSizes(parts, format));
  }
  return format;
}

// Null for a kind of PCM that only version 2 can tell.
const PcmCode* FindPcmCode(const AudioStreamFormat& format) {
  // The older versions have no way to tell of separate channel buffers or padding. Stereo 24-bit
  // samples in 4-byte containers have 8 bytes per frame instead of 24 / 8 * 2 = 6, and so are not
  // plain.
  const bool isPlain = !(format.formatFlags & kPcmIsNonInterleaved) &&
                       format.bytesPerFrame == format.bitsPerChannel / 8 * format.channelsPerFrame;
  // Only the flags that matter for this width are compared. Signedness means nothing for floating
  // point, nor byte order for single bytes; above 16 bits the order is left out because the 'wave'
  // list will carry it.
  const uint32_t telling = kPcmIsFloat | (format.formatFlags & kPcmIsFloat ? 0 : kPcmIsSignedInteger) |
                           (format.bitsPerChannel == 16 ? kPcmIsBigEndian : 0);
  const PcmCode* pcm = std::ranges::find_if(kPcmCodes, [&](const PcmCode& candidate) {
    return candidate.bits == format.bitsPerChannel && ((candidate.flags ^ format.formatFlags) & telling) == 0;
  });
  return isPlain && pcm != std::end(kPcmCodes) ? pcm : nullptr;
}

// MakeVersion0Or1 relies on these limits. It divides by the channel count, and it stores the rate
// as unsigned 16.16 fixed point, which ends below 65536: 48000 fits, 96000 needs version 2.
bool FitsVersion1(const AudioStreamFormat& format) {
  return format.channelsPerFrame >= 1 && format.channelsPerFrame <= 2 && format.sampleRate >= 0 &&
         format.sampleRate < 65536 && (format.format != kLinearPcmFormat || FindPcmCode(format));
}

// The flags go in as they are, so this version needs no 'wave' list to tell the byte order. Fields
// not named here keep the defaults of their struct.
void MakeVersion2(const AudioStreamFormat& format, Parts& parts) {
  SoundFormatDescriptionV2 description{.sampleRate = format.sampleRate,
                                       .channels = format.channelsPerFrame,
                                       .bitsPerChannel = format.bitsPerChannel,
                                       .formatFlags = format.formatFlags,
                                       .bytesPerPacket = format.bytesPerPacket,
                                       .framesPerPacket = format.framesPerPacket};
  description.base.format = format.format;
  parts.setFixedPart(description);
}

// Call only when FitsVersion1 holds. `parts` must have no 'wave' list left if the format is PCM,
// because one may be added here.
void MakeVersion0Or1(const AudioStreamFormat& format, bool allowVersion0, Parts& parts) {
  const PcmCode* pcm = format.format == kLinearPcmFormat ? FindPcmCode(format) : nullptr;
  // Narrow means 8 or 16 bits here: for the wider samples the first row that fits has a code of
  // one width.
  const bool isNarrowPcm = pcm && !HasOneWidth(*pcm);

  SoundFormatDescriptionV1 description;
  SoundFormatDescription& base = description.base;
  base.format = pcm ? pcm->code : format.format;
  base.channels = static_cast<int16_t>(format.channelsPerFrame);
  // Wide PCM and compressed sound both say 16, whatever their real width. FormatOf knows the width
  // of the wide codes from the table.
  base.sampleSize = static_cast<int16_t>(isNarrowPcm ? pcm->bits : 16);
  base.sampleRate = static_cast<UnsignedFixed>(format.sampleRate * kFixedOne);
  // FillPacketSizes reads this back: only kSoundVariablePackets makes it leave the packet size at
  // 0.
  base.compressionId = isNarrowPcm                  ? kSoundUncompressed
                       : format.bytesPerPacket != 0 ? kSoundFixedPackets
                                                    : kSoundVariablePackets;
  description.samplesPerPacket = format.framesPerPacket;
  // This one is per channel, while bytesPerFrame below counts all channels. Stereo 'in24' has
  // packets of 6 bytes, which gives 3 here, 6 in bytesPerFrame and 16 / 8 = 2 in bytesPerSample.
  description.bytesPerPacket = format.bytesPerPacket / format.channelsPerFrame;
  description.bytesPerFrame = format.bytesPerPacket;
  description.bytesPerSample = static_cast<uint32_t>(base.sampleSize / 8);

  // The code alone does not tell the byte order of wide samples, so a list that names it goes
  // along. FillPcmFormat looks there when reading.
  if (pcm && !isNarrowPcm) {
    const std::endian order = format.formatFlags & kPcmIsBigEndian ? std::endian::big : std::endian::little;
    parts.add(kWaveExtension, PcmWaveList(pcm->code, order));
  }
  // In version 0 the code, sample size and channel count describe narrow PCM completely.
  // Everything else would lose its packet numbers or its 'wave' list meaning, and stays at version
  // 1.
  if (isNarrowPcm && allowVersion0) {
    base.version = 0;
    parts.setFixedPart(base);
  } else {
    parts.setFixedPart(description);
  }
}

// `parts` brings the extensions.
Status NewDescription(const AudioStreamFormat& format, Parts parts, SoundForm form, Handle* description) {
  // A list brought along from another description could contradict the byte order of this format.
  // MakeVersion0Or1 adds a new one where it is needed, and a cookie for PCM is dropped here too.
  if (format.format == kLinearPcmFormat) parts.remove(kWaveExtension);
  const bool wantsLowest = form == SoundForm::LowestVersion || form == SoundForm::MovieLowestVersion ||
                           form == SoundForm::AnyVersion;
  // At 96000 Hz the lowest-version forms go on to version 2, while Version1 ends in WrongFormat
  // below. A form that names no kind of description gives BadParameter.
  if ((wantsLowest || form == SoundForm::Version1) && FitsVersion1(format)) {
    MakeVersion0Or1(format, wantsLowest, parts);
  } else if (wantsLowest || form == SoundForm::Version2 || form == SoundForm::MovieVersion2) {
    MakeVersion2(format, parts);
  } else {
    return form == SoundForm::Version1 ? Status::WrongFormat : Status::BadParameter;
  }
  const std::vector<uint8_t> bytes = parts.bytes();
  return HostMemCopyBytesToNewHandle(bytes.data(), description, bytes.size());
}

// A layout is 32-bit numbers throughout. Its extension has them big-endian, behind a word of zeros.
constexpr size_t kLayoutHeadSize = 4;

// Reversing the bytes of each word works in both directions, so this serves for storing and for
// reading. One to three bytes left over at the end are dropped.
std::vector<uint8_t> SwapWords(ByteSpan words) {
  ByteBuilder swapped;
  for (; words.size() >= 4; words = words.subspan(4))
    swapped.big<uint32_t>(LoadLittle<uint32_t>(words.data()));
  return swapped.take();
}

// A file holds a layout as long as its descriptions make it, where a record in memory has room for one
// description even without any; readers that check the size refuse the longer one.
ByteSpan StoredLayout(ByteSpan layout) {
  constexpr size_t kCountAt = offsetof(ChannelLayoutRecord, descriptionCount);
  constexpr size_t kFixedPart = offsetof(ChannelLayoutRecord, firstDescription);
  // Too short to hold a description count, so it is passed on whole instead of being read past its
  // end.
  if (layout.size() < kFixedPart) return layout;
  // Computed in 64 bits so that a huge count cannot wrap round to a small size. The minimum below
  // then keeps the result within the bytes that were given.
  const uint64_t described = kFixedPart + uint64_t{LoadLittle<uint32_t>(layout.data() + kCountAt)} *
                                              sizeof(ChannelLayoutRecord::Description);
  return layout.first(static_cast<size_t>(std::min<uint64_t>(layout.size(), described)));
}

// Replaces the layout, or just removes it when `layout` is empty.
void SetLayout(Parts& parts, ByteSpan layout) {
  parts.remove(kChannelLayoutExtension);
  if (layout.empty()) return;
  parts.add(kChannelLayoutExtension,
            ByteBuilder().fill(kLayoutHeadSize).bytes(SwapWords(StoredLayout(layout))).written());
}

// A cookie that is a 'wave' list is kept as it is; any other becomes an atom in one.
void SetCookie(Parts& parts, FourCC format, ByteSpan cookie) {
  parts.remove(kWaveExtension);
  if (cookie.empty()) return;
  // Wrapping a complete list once more would hide its atoms one level down, where the lookups in
  // this code do not search.
  if (FindFlatAtom(cookie, kWaveFormatAtom)) return parts.add(kWaveExtension, cookie);
  ByteBuilder list;
  // The cookie becomes the second atom, after the one that names the format. ReadProperty finds it
  // there by its type and gives back the same bytes that were set.
  WriteFlatAtom(list, kWaveFormatAtom, [&] { list.big<FourCC>(format); });
  WriteFlatAtom(list, kMagicCookieProperty, [&] { list.bytes(cookie); });
  parts.add(kWaveExtension, TerminatedWaveList(list.written()));
}

// The bytes of a property as a client sees them; the other property functions build on this. A
// description without a layout or cookie gives an empty vector and no error, whereas an unknown
// class or id gives NoSuchProperty.
Result<std::vector<uint8_t>> ReadProperty(Handle description, FourCC propertyClass, FourCC id) {
  KV_TRY_ASSIGN(const Parts parts, Parts::Of(description));
  if (propertyClass != kSoundDescriptionClass) return Status::NoSuchProperty;
  if (id == kStreamFormatProperty) {
    KV_TRY_ASSIGN(const AudioStreamFormat format, FormatOf(parts));
    const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(AudioStreamFormat)>>(format);
    return std::vector(bytes.begin(), bytes.end());
  }
  if (id == kChannelLayoutProperty) {
    const ByteSpan stored = parts.extension(kChannelLayoutExtension).value_or(ByteSpan());
    // The leading zero word is skipped. The minimum covers an extension shorter than that word, or
    // none at all, which then reads as an empty layout.
    std::vector<uint8_t> layout = SwapWords(stored.subspan(std::min(stored.size(), kLayoutHeadSize)));
    // In memory a layout is a whole record.
    if (!layout.empty() && layout.size() < sizeof(ChannelLayoutRecord))
      layout.resize(sizeof(ChannelLayoutRecord));
    return layout;
  }
  if (id != kMagicCookieProperty) return Status::NoSuchProperty;
  const ByteSpan list = parts.extension(kWaveExtension).value_or(ByteSpan());
  // A list that SetCookie made yields the cookie inside it. Any other list is itself the cookie
  // and is returned whole.
  const ByteSpan cookie = FindFlatAtom(list, kMagicCookieProperty).value_or(list);
  return std::vector(cookie.begin(), cookie.end());
}

Status GetInfo(Handle description, FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size,
               uint32_t* flags) {
  // The size depends on the content, so the value is really read just to measure it.
  KV_TRY_ASSIGN(const std::vector<uint8_t> bytes, ReadProperty(description, propertyClass, id));
  const uint32_t access = id == kStreamFormatProperty ? kPropertyReadable : kPropertyReadWrite;
  return ReportPropertyInfo({propertyClass, id, "opaq"_4cc, static_cast<uint32_t>(bytes.size()), access},
                            valueType, size, flags);
}

Status GetText(Handle description, FourCC id, uint32_t size, void* value, uint32_t* sizeUsed) {
  KV_TRY_ASSIGN(const AudioStreamFormat format, StreamFormatOf(description));
  KV_TRY_ASSIGN(const auto layout, ReadProperty(description, kSoundDescriptionClass, kChannelLayoutProperty));
  const std::optional<std::string> text = SoundText(id, format, layout);
  if (!text) return Status::NoSuchProperty;
  // Checked before the string is made, so that this failure leaves no object behind.
  if (size < sizeof(FoundationObject)) return Status::PropertySizeMismatch;
  KV_TRY_ASSIGN(OwnedObject string, NewStringObject(*text));
  // release() gives up ownership here: the string now belongs to whoever receives the value.
  return AnswerProperty(string.release(), value, sizeUsed);
}

Status GetValue(Handle description, FourCC propertyClass, FourCC id, uint32_t size, void* value,
                uint32_t* sizeUsed) {
  if (propertyClass == kSoundTextClass || id == kSoundSettingsText)
    return GetText(description, id, size, value, sizeUsed);
  KV_TRY_ASSIGN(const std::vector<uint8_t> bytes, ReadProperty(description, propertyClass, id));
  // A larger buffer is fine, and sizeUsed tells how much of it was filled. On failure neither is
  // touched.
  if (size < bytes.size()) return Status::PropertySizeMismatch;
  std::ranges::copy(bytes, static_cast<uint8_t*>(value));
  if (sizeUsed) *sizeUsed = static_cast<uint32_t>(bytes.size());
  return Status::Ok;
}

Status SetValue(Handle description, FourCC propertyClass, FourCC id, uint32_t size, const void* value) {
  // Reading first sorts out bad descriptions and unknown properties with the same errors as
  // GetValue. Past the next line only the layout and the cookie remain, which is why the last
  // branch need not check its id.
  KV_TRY(ReadProperty(description, propertyClass, id).status());
  if (id == kStreamFormatProperty) return Status::PropertyReadOnly;
  KV_TRY_ASSIGN(Parts parts, Parts::Of(description));
  const ByteSpan bytes(static_cast<const uint8_t*>(value), size);
  if (id == kChannelLayoutProperty) {
    SetLayout(parts, bytes);
  } else {
    SetCookie(parts, parts.fixedPart<SoundFormatDescription>().format, bytes);
  }
  // All changes were made to a separate copy, and the handle is written only here. A size of 0 has
  // removed the extension by now.
  return SetHandleContents(description, parts.bytes());
}

// A null layout or cookie with size 0 becomes an empty span and adds no extension.
Status NewFromFormat(const AudioStreamFormat& format, const void* layout, size_t layoutSize,
                     const void* cookie, size_t cookieSize, SoundForm form, Handle* description) {
  Parts parts;
  SetLayout(parts, {static_cast<const uint8_t*>(layout), layoutSize});
  SetCookie(parts, format.format, {static_cast<const uint8_t*>(cookie), cookieSize});
  return NewDescription(format, std::move(parts), form, description);
}

// Any `from` other than StreamFormat is taken as a description, and `source` is then the handle
// itself, not a pointer to it. The result is a stream format copied out, or a new handle.
Status Convert(const void* source, void* result, SoundForm from, SoundForm to, size_t resultSize,
               size_t* sizeUsed) {
  const size_t size = to == SoundForm::StreamFormat ? sizeof(AudioStreamFormat) : sizeof(Handle);
  if (!source || !result || resultSize < size) return Status::BadParameter;
  // Set before the conversion is tried, so it is filled in even when that fails later.
  if (sizeUsed) *sizeUsed = size;
  auto* newHandle = static_cast<Handle*>(result);
  if (from == SoundForm::StreamFormat) {
    return NewDescription(PropertyValue<AudioStreamFormat>(source), {}, to, newHandle);
  }

  const auto description = static_cast<Handle>(const_cast<void*>(source));
  KV_TRY_ASSIGN(const Parts parts, Parts::Of(description));
  if (to != SoundForm::MagicCookie) {
    KV_TRY_ASSIGN(const AudioStreamFormat format, FormatOf(parts));
    if (to == SoundForm::StreamFormat) return AnswerProperty(format, result, nullptr);
    // Passing `parts` by value hands the new description a copy of the extensions, so layout and
    // cookie survive a change of version.
    return NewDescription(format, parts, to, newHandle);
  }
  KV_TRY_ASSIGN(const auto cookie, ReadProperty(description, kSoundDescriptionClass, kMagicCookieProperty));
  return HostMemCopyBytesToNewHandle(cookie.data(), newHandle, cookie.size());
}

Status NewDefaultLayout(const AudioStreamFormat& format, uint8_t** layout, uint32_t* layoutSize) {
  const uint32_t channels = format.channelsPerFrame;
  // Six channels give kDiscreteLayoutTag | 6: the count sits in the tag, and no position is
  // claimed for any channel.
  const ChannelLayoutRecord record{channels == 1   ? kMonoLayoutTag
                                   : channels == 2 ? kStereoLayoutTag
                                                   : kDiscreteLayoutTag | channels};
  // The caller takes over this block. If it cannot be had, `*layout` stays as it was.
  KV_TRY_ASSIGN(OwnedPointer block, NewPointer(sizeof record));
  *layout = block.release();
  return AnswerProperty(record, *layout, layoutSize);
}

const Services kServices{
    Serve(HostNewSoundDescriptionFromFormat, NewFromFormat),
    Serve(HostConvertSoundDescription, Convert),
    Serve(HostGetSoundDescriptionPropertyInfo, GetInfo),
    Serve(HostGetSoundDescriptionProperty, GetValue),
    Serve(HostSetSoundDescriptionProperty, SetValue),
    Serve(HostNewDefaultChannelLayout, NewDefaultLayout),
};

}  // namespace
}  // namespace kv::standin
