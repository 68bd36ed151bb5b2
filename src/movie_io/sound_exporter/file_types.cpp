/*
 * Chooses what sound a file of each type can hold and restates sound descriptions to match.
 * FitFormatToFileType makes the choice on a plain stream format, and FitSoundDescriptionToFileType
 * wraps it, carrying over the channel layout where that still applies. LegacySoundFormat is the
 * older view of the same sound: Of reads it from a description, settleFor adjusts its code, size
 * and wave extension to a file type, and describe turns it back into a description.
 */
#include "movie_io/sound_exporter/file_types.h"

#include <algorithm>

#include "host/audio_formats.h"
#include "host/wave_list.h"

namespace kv {
namespace {

constexpr uint32_t kLittleInteger = kPcmIsSignedInteger | kPcmIsPacked;
constexpr uint32_t kBigInteger = kLittleInteger | kPcmIsBigEndian;
constexpr uint32_t kBigFloat = kPcmIsFloat | kPcmIsBigEndian | kPcmIsPacked;

AudioStreamFormat Linear(const AudioStreamFormat& like, uint32_t bits, uint32_t flags,
                         uint32_t mostChannels) {
  // Channels beyond the limit are dropped from the count. Stereo of 24 bits has frames of 24 * 2 /
  // 8 = 6 bytes, and a packet is one frame.
  const uint32_t channels = std::min(uint32_t{like.channelsPerFrame}, mostChannels);
  const uint32_t frameBytes = bits * channels / 8;
  return {like.sampleRate, kLinearPcmFormat, flags, frameBytes, 1, frameBytes, channels, bits};
}

uint32_t WholeBytesOf(uint32_t bits) {
  // Rounds down to whole bytes, within 8 to 32 bits: 20 becomes 16, 4 becomes 8 and 64 becomes 32.
  return std::clamp(bits / 8 * 8, 8u, 32u);
}

AudioStreamFormat BigEndian(const AudioStreamFormat& like, uint32_t bits, uint32_t mostChannels) {
  // Samples this wide become 64-bit floats even if they were integers, as the integer sizes end at
  // 32 bits.
  if (bits >= 64) return Linear(like, 64, kBigFloat, mostChannels);
  const bool floats = bits >= 32 && (like.formatFlags & kPcmIsFloat);
  return Linear(like, WholeBytesOf(bits), floats ? kBigFloat : kBigInteger, mostChannels);
}

bool IsVariable(FourCC format) {
  const Result<uint32_t> variable = FormatProperty<uint32_t>(kFormatIsVariable, MemoryOf(format));
  // A format that cannot be asked about counts as variable, so an AIFF file gets linear sound
  // instead.
  return !variable || *variable != 0;
}

bool IsAnyOf(FourCC code, std::initializer_list<FourCC> codes) {
  return std::ranges::find(codes, code) != codes.end();
}

// A WAVE file names its channels by a mask alone, so they come in the order of its bits. Channels without
// roles of their own keep their places, unnamed.
Bytes InWaveOrder(Bytes layout) {
  const Result<uint32_t> roles = FormatProperty<uint32_t>(kLayoutRoleBitmap, layout);
  if (!roles) return layout;
  return CopyOf(MemoryOf(ChannelLayoutRecord{.tag = kBitmapLayoutTag, .bitmap = *roles}));
}

}  // namespace

uint32_t WaveChannelMask(ByteSpan layout) {
  const Result<uint32_t> mask = FormatProperty<uint32_t>(kLayoutRoleBitmap, layout);
  return mask ? *mask : 0;
}

AudioStreamFormat MuLawFormat(const AudioStreamFormat& format) {
  const uint32_t channels = format.channelsPerFrame;
  // One byte per channel and one frame per packet. The bit count is 0, as the samples are not
  // linear.
  return {format.sampleRate, "ulaw"_4cc, 0, channels, 1, channels, channels, 0};
}

AudioStreamFormat FitFormatToFileType(SoundFileType type, AudioStreamFormat format) {
  const bool linear = format.format == kLinearPcmFormat;
  // Compressed sound has no sample size to go by, so it is treated as 16-bit.
  const uint32_t bits = linear ? format.bitsPerChannel : 16;
  switch (type) {
    case SoundFileType::Wave:
      // Below 16 bits the signed flag is left out, since WAVE holds 8-bit samples as unsigned.
      // Thus 12-bit sound becomes unsigned 8-bit, and 20-bit sound signed 16-bit.
      return Linear(format, WholeBytesOf(bits), bits < 16 ? kPcmIsPacked : kLittleInteger, UINT16_MAX);
    case SoundFileType::Aiff:
      return linear || IsVariable(format.format) ? BigEndian(format, bits, UINT16_MAX) : format;
    case SoundFileType::Au:
      // 24-bit sound goes down to 16, while 32-bit and 64-bit sound keeps its size.
      if (linear) return BigEndian(format, WholeBytesOf(bits) == 24 ? 16 : bits, 2);
      return format.format == "alaw"_4cc ? format : MuLawFormat(format);
    default:
      // The two resource types share this case. These compressed formats pass unchanged; others
      // become 16-bit linear.
      if (IsAnyOf(format.format, {"ima4"_4cc, "VOX3"_4cc, "VOX6"_4cc, "ulaw"_4cc, "alaw"_4cc})) return format;
      if (!linear) return Linear(format, 16, kBigInteger, 2);
      // The samples of a resource are interleaved, so they are never told as apart.
      if (bits >= 16)
        return Linear(format, 16,
                      (format.formatFlags & ~(kPcmIsFloat | kPcmIsNonInterleaved)) | kLittleInteger, 2);
      // A sound header tells 8-bit samples as offset ones; narrower sizes it holds as they are.
      if (bits == 8)
        return Linear(format, 8, (format.formatFlags & ~(kPcmIsFloat | kPcmIsSignedInteger)) | kPcmIsPacked,
                      2);
      return Linear(format, bits, format.formatFlags, 2);
  }
}

Result<OwnedHandle> FitSoundDescriptionToFileType(SoundFileType type, Handle description, SoundForm form) {
  KV_TRY_ASSIGN(const AudioStreamFormat given, StreamFormatOf(description));
  const AudioStreamFormat fitted = FitFormatToFileType(type, given);
  // Compressed sound that fits is converted, not built anew from the stream format, which has no
  // place for the description's extensions. Linear sound is always rebuilt.
  if (fitted == given && given.format != kLinearPcmFormat) return ConvertSoundDescription(description, form);
  KV_TRY_ASSIGN(Bytes layout, SoundDescriptionProperty(description, kChannelLayoutProperty));
  // A layout made for another number of channels would no longer match.
  if (fitted.channelsPerFrame != given.channelsPerFrame) layout.clear();
  if (type == SoundFileType::Wave && fitted.channelsPerFrame > 2) layout = InWaveOrder(std::move(layout));
  // An older description tells two channels at most.
  if (form == SoundForm::Version1 && fitted.channelsPerFrame > 2) form = SoundForm::Version2;
  return NewSoundDescriptionFromFormat(fitted, form, layout);
}

namespace {

// An older description tells two channels at most; the record holds more. The rest is told as it would be of
// two channels.
Result<LegacySoundFormat> ManyChannelsOf(Handle description) {
  KV_TRY_ASSIGN(AudioStreamFormat format, StreamFormatOf(description));
  const uint32_t channels = format.channelsPerFrame;
  // With two channels or fewer, the refusal had some other cause. The packet must also divide
  // evenly among the channels for the scaling below.
  if (channels <= 2 || format.bytesPerPacket % channels != 0) return Status::WrongFormat;
  // Six channels of 16 bits have packets of 12 bytes, which become 12 / 6 * 2 = 4. The true count
  // of six is put back once the stereo description has been read.
  format.bytesPerPacket = format.bytesPerPacket / channels * 2;
  format.bytesPerFrame = format.bytesPerFrame / channels * 2;
  format.channelsPerFrame = 2;
  KV_TRY_ASSIGN(const OwnedHandle stereo, NewSoundDescriptionFromFormat(format, SoundForm::Version1));
  KV_TRY_ASSIGN(LegacySoundFormat legacy, LegacySoundFormat::Of(stereo));
  legacy.sound.channels = static_cast<uint16_t>(channels);
  return legacy;
}

}  // namespace

Result<LegacySoundFormat> LegacySoundFormat::Of(Handle description) {
  const auto* base = CheckedRecordOf<SoundFormatDescription>(description);
  if (!base) return Status::BadSampleDescription;
  OwnedHandle converted;
  // The fields read below are those of the older versions, so newer descriptions are converted
  // first.
  if (base->version > 1) {
    Result<OwnedHandle> older = ConvertSoundDescription(description, SoundForm::Version1);
    if (older.status() == Status::WrongFormat) return ManyChannelsOf(description);
    KV_TRY_ASSIGN(converted, std::move(older));
    // `description` moves along with `base`, so the wave extension below is also read from the
    // converted one. `converted` keeps both alive until the return.
    base = &RecordOf<SoundFormatDescription>(description = converted);
  }
  LegacySoundFormat format{{kSoundNotRealTime, base->format, static_cast<uint16_t>(base->channels),
                            static_cast<uint16_t>(base->sampleSize), base->sampleRate}};
  KV_TRY_ASSIGN(format.wave, SoundExtensionOf(description, kWaveExtension));
  return format;
}

Result<OwnedHandle> LegacySoundFormat::describe() const {
  KV_TRY_ASSIGN(OwnedHandle description, NewSoundDescription(SoundFormatDescription{
                                             .format = sound.format,
                                             .channels = static_cast<int16_t>(sound.channels),
                                             .sampleSize = static_cast<int16_t>(sound.sampleSize),
                                             .sampleRate = sound.sampleRate}));
  // A description without the extension is not given an empty one.
  if (!BytesOf(wave).empty()) KV_TRY(SetSoundExtension(description, kWaveExtension, wave));
  return description;
}

Status LegacySoundFormat::settleFor(SoundFileType type) {
  const bool little = type == SoundFileType::Wave;
  FourCC& code = sound.format;
  // These codes fix the sample size by themselves, whatever the record says, and the table below
  // is indexed by that size.
  if (code == "in24"_4cc) sound.sampleSize = 24;
  if (code == "in32"_4cc) sound.sampleSize = 32;
  // WAVE recodes everything as linear. Other types recode only these codes, so compressed and
  // floating-point sound keeps its own.
  if (little || IsAnyOf(code, {0, "NONE"_4cc, "raw "_4cc, "in24"_4cc, "in32"_4cc})) {
    sound.sampleSize = static_cast<uint16_t>(WholeBytesOf(sound.sampleSize));
    const FourCC codes[] = {type == SoundFileType::Au ? "twos"_4cc : "raw "_4cc,
                            little ? "sowt"_4cc : "twos"_4cc, "in24"_4cc, "in32"_4cc};
    // The size is now 8, 16, 24 or 32, so the index runs from 0 to 3: 16 bits pick entry 1, 'sowt'
    // for WAVE and 'twos' otherwise.
    code = codes[sound.sampleSize / 8 - 1];
    // An extension from before describes the old code.
    wave.reset();
  }
  // These codes do not tell their byte order, so a new extension states it.
  if (IsAnyOf(code, {"in24"_4cc, "in32"_4cc, "fl32"_4cc, "fl64"_4cc})) {
    KV_TRY_ASSIGN(wave, NewHandleFrom(PcmWaveList(code, little ? std::endian::little : std::endian::big)));
  }
  return Status::Ok;
}

}  // namespace kv
