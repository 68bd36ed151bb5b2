#include "export_settings.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "codecs.h"
#include "dv_output.h"
#include "frame_rate_choice.h"
#include "host/audio_formats.h"
#include "host/components.h"
#include "host/graphics_exporter.h"
#include "host/image_codec.h"
#include "host/media.h"
#include "host/movie_exporter.h"
#include "host/properties.h"
#include "host/sound_components.h"
#include "host/sound_description.h"
#include "host/std_compression.h"
#include "host/std_image_compression.h"
#include "input_faults.h"
#include "picture_shape.h"
#include "source_format.h"

namespace kv::example {
namespace {

// A named codec starts from full colour, not from the depth that suited the exporter's default codec.
constexpr int16_t kFullColorDepth = 24;

// A sound setting holds a rate in 16.16 fixed point. For a higher rate, or one that an output does not take,
// kvexport asks for the nearest of the rates in common use.
constexpr double kMostSettingRate = 65535;
constexpr double kCommonRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr double kDvRates[] = {32000, 44100, 48000};
constexpr uint32_t kDvMostChannels = 2;
constexpr double kDvLowestWholeRate = 44100;
constexpr double kDvBestRate = 48000;

// The frame rate settings of the FLC exporter, which numbered pictures share, and of an AVI.
constexpr FourCC kFlcFileType = "FLI "_4cc;
constexpr FourCC kFlcTimeTree = "time"_4cc;
constexpr Setting<Fixed> kFlcFrameRate{"fps "_4cc};
constexpr FourCC kAviFileType = "VfW "_4cc;

// Whether a movie's pictures may be written as they are, and whether they go through image sequences, which
// can do that, rather than through compression sessions.
constexpr Setting<uint8_t> kCopyFramesSetting{"trnc"_4cc};
constexpr FourCC kWithSequencesProperty = "vseq"_4cc;

// The high-resolution sound settings: the output's stream format, whose rate is a double and whose channels
// are not limited to two, and its channel layout, each big-endian.
constexpr FourCC kHighResolutionProperty = "hrau"_4cc;
constexpr FourCC kAudioSettingsTree = "audi"_4cc;
constexpr FourCC kOutputFormatAtom = "osbd"_4cc;
constexpr FourCC kOutputLayoutAtom = "clay"_4cc;

// The DV stream exporter's sample rate, in hertz.
constexpr FourCC kDvSampleRateProperty = "srat"_4cc;
// The sound file exporters' source movie, from which their settings start.
constexpr FourCC kSourceMovieProperty = "kvmv"_4cc;

// Gives an atom new data.
Status ReplaceData(AtomContainer settings, const AtomRef& old, ByteSpan data) {
  KV_TRY_ASSIGN(const OwnedAtomContainer scratch, NewAtomContainer());
  KV_TRY_ASSIGN(const AtomRef changed, AtomRef(scratch).addChild(old.type(), data));
  return HostReplaceAtomContents(settings, old.atom(), scratch, changed.atom());
}

// Gives an atom of a tree new data, or adds it.
Status SetData(AtomContainer settings, FourCC tree, FourCC type, ByteSpan data) {
  const std::optional<AtomRef> parent = AtomRef(settings).child(tree);
  if (!parent) return Status::AtomNotFound;
  const std::optional<AtomRef> old = parent->child(type);
  if (!old) return parent->addData(type, data);
  return ReplaceData(settings, *old, data);
}

// Writes one big-endian field of a settings record. A record that is missing starts as zeros.
template <class Record, Scalar T>
Status SetField(AtomContainer settings, FourCC tree, Setting<Record> setting, size_t offset, T value) {
  const std::optional<AtomRef> parent = AtomRef(settings).child(tree);
  if (!parent) return Status::AtomNotFound;
  const std::optional<AtomRef> old = parent->child(setting);
  std::vector<uint8_t> record = old ? old->data() : std::vector<uint8_t>();
  record.resize(sizeof(Record));
  StoreBig<T>(&record[offset], value);
  return SetData(settings, tree, setting, record);
}

// Empties a tree, so that the exporter keeps its own values for all but those set in it afterwards.
Status EmptyTree(AtomContainer settings, FourCC tree) {
  const std::optional<AtomRef> old = AtomRef(settings).child(tree);
  if (!old) return Status::AtomNotFound;
  KV_TRY_ASSIGN(const OwnedAtomContainer scratch, NewAtomContainer());
  KV_TRY_ASSIGN(const AtomRef empty, AtomRef(scratch).addChild(tree));
  return HostReplaceAtomContents(settings, old->atom(), scratch, empty.atom());
}

Status CheckCompressor(FourCC componentType, FourCC code) {
  return HostFindNextComponent({}, {componentType, code}) ? Status::Ok : Status::NoCodec;
}

Status ApplyVideoOptions(AtomContainer settings, const Options& options) {
  const auto set = [&](auto setting, size_t offset, auto value) {
    return SetField(settings, kVideoMedia, setting, offset, value);
  };
  if (options.video) {
    KV_TRY(CheckCompressor(kImageCompressorType, *options.video));
    KV_TRY(set(kSpatialSetting, offsetof(SpatialSettings, codecType), *options.video));
    KV_TRY(set(kSpatialSetting, offsetof(SpatialSettings, depth), kFullColorDepth));
  }
  if (options.quality) {
    KV_TRY(set(kSpatialSetting, offsetof(SpatialSettings, spatialQuality), *options.quality));
    KV_TRY(set(kTemporalSetting, offsetof(TemporalSettings, temporalQuality), *options.quality));
  }
  if (options.dataRate) {
    KV_TRY(set(kDataRateSetting, offsetof(DataRateSettings, bytesPerSecond), *options.dataRate));
  }
  return Status::Ok;
}

// Pictures that nothing here decodes can still be written as they are, by an exporter that copies frames of
// the codec that it is asked for. One without settings for pictures writes none.
Status AskToCopyFrames(ComponentInstance exporter, AtomContainer settings, FourCC codec) {
  if (!AtomRef(settings).child(kVideoMedia)) return Status::Ok;
  const auto set = [&](auto setting, size_t offset, auto value) {
    return SetField(settings, kVideoMedia, setting, offset, value);
  };
  Ignore(SetProperty(exporter, kMovieExporterType, kWithSequencesProperty, uint8_t{1}));
  KV_TRY(set(kSpatialSetting, offsetof(SpatialSettings, codecType), codec));
  KV_TRY(set(kSpatialSetting, offsetof(SpatialSettings, depth), int16_t{0}));
  return set(kCopyFramesSetting, 0, uint8_t{1});
}

// The default codec for movies comes with a full host, and the stand-in lacks it.
std::optional<FourCC> SubstituteForMissingCodec(ComponentInstance exporter) {
  OwnedAtomContainer settings;
  if (MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()) != Status::Ok) return std::nullopt;
  const std::optional<AtomRef> video = AtomRef(settings).child(kVideoMedia);
  const std::optional<FourCC> codec = video ? video->value<FourCC>(kSpatialSetting) : std::nullopt;
  if (!codec || CheckCompressor(kImageCompressorType, *codec) == Status::Ok) return std::nullopt;
  return "cvid"_4cc;
}

bool IsOneOf(FourCC code, std::initializer_list<FourCC> codes) {
  return std::ranges::find(codes, code) != codes.end();
}

// Whether an output whose exporter has no settings for pictures, or for sound, holds any at all.
bool HoldsPictures(FourCC fileType) {
  return !IsOneOf(fileType, {"AIFF"_4cc, "WAVE"_4cc, "ULAW"_4cc, "sfil"_4cc, "snd "_4cc, "kvlk"_4cc});
}

bool HoldsSound(FourCC fileType) {
  return !IsOneOf(fileType, {kFlcFileType, kGraphicsExporterType, "kvlk"_4cc});
}

// The first option given that sets how pictures are coded; a DV stream takes its codec by name.
const char* PictureOption(const Options& options, bool dv) {
  if (options.video && !dv) return "--video";
  if (options.quality) return "--quality";
  return options.dataRate ? "--data-rate" : nullptr;
}

// The codes of sound that is stored as plain samples of 8 or 16 bits, which an exporter may name as it likes.
bool IsPlainPcm(FourCC format) {
  return IsOneOf(format, {"raw "_4cc, "twos"_4cc, "sowt"_4cc, "NONE"_4cc});
}

bool IsLinearPcm(FourCC format) {
  return IsPlainPcm(format) || IsOneOf(format, {"in24"_4cc, "in32"_4cc, "fl32"_4cc, "fl64"_4cc, "lpcm"_4cc});
}

bool SameFormat(FourCC kept, FourCC asked) {
  return kept == asked || (IsPlainPcm(kept) && IsPlainPcm(asked));
}

// The plain codes of --sound say how samples are stored: 'raw ' as 8-bit offset binary, 'twos' and 'sowt' as
// 16-bit signed integers, big-endian and little-endian. An exporter keeps any of them in its settings and
// writes its file's own form, so which of them a file holds as they say is its format's: WAVE and AVI store
// 8-bit samples offset and 16-bit ones little-endian, AU and AIFF only big-endian signed ones, at every rate
// and channel count; a system sound file holds offset 8-bit and big-endian samples.
bool HoldsAsItsCodeSays(FourCC fileType, FourCC code) {
  if (!IsOneOf(code, {"raw "_4cc, "twos"_4cc, "sowt"_4cc})) return true;
  switch (fileType) {
    case "WAVE"_4cc:
    case "VfW "_4cc:
      return code != "twos"_4cc;
    case "ULAW"_4cc:
    case "AIFF"_4cc:
      return code == "twos"_4cc;
    case "sfil"_4cc:
      return code != "sowt"_4cc;
    default:
      return true;
  }
}

// The sample size that a plain code stands for.
std::optional<int16_t> PlainSampleSize(FourCC code) {
  if (code == "raw "_4cc) return int16_t{8};
  if (code == "twos"_4cc || code == "sowt"_4cc) return int16_t{16};
  return std::nullopt;
}

std::string Hertz(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g kHz", rate / 1000);
  return text;
}

std::string Channels(uint32_t count) {
  return std::to_string(count) + (count == 1 ? " channel" : " channels");
}

std::string RateNote(const std::string& output, double source, double written) {
  return output + (written < source ? " holds at most " : " holds no less than ") + Hertz(written) +
         ": the " + Hertz(source) + " sound is written at " + Hertz(written);
}

std::string ChannelNote(const std::string& output, uint32_t source, uint32_t written) {
  return output + " holds at most " + Channels(written) + ": the " + Channels(source) + " are written as " +
         std::to_string(written);
}

// The nearest first; of two as near, the higher.
std::vector<double> RatesNearest(double rate, std::span<const double> rates) {
  std::vector<double> sorted(rates.begin(), rates.end());
  std::ranges::sort(sorted, [&](double a, double b) {
    return std::abs(a - rate) != std::abs(b - rate) ? std::abs(a - rate) < std::abs(b - rate) : a > b;
  });
  return sorted;
}

// Asks the exporter to take one sound value, and answers what it then keeps. The settings stay as asked.
class SoundSettings {
 public:
  SoundSettings(ComponentInstance exporter, AtomContainer settings)
      : exporter_(exporter), settings_(settings) {}

  template <Scalar T>
  Result<T> ask(Setting<T> setting, T value) {
    KV_TRY(SetField(settings_, kSoundMedia, setting, 0, value));
    KV_TRY(MovieExporterSetSettingsFromAtomContainer(exporter_, settings_));
    OwnedAtomContainer kept;
    KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter_, kept.out()));
    const std::optional<AtomRef> sound = AtomRef(kept).child(kSoundMedia);
    // An exporter that does not tell is taken at its word.
    return sound ? sound->value<T>(setting).value_or(value) : value;
  }

  // The first of the values that the exporter keeps as asked; when it keeps none, what it made of the last.
  template <Scalar T>
  Result<T> askFirstKept(Setting<T> setting, const std::vector<T>& values) {
    T kept{};
    for (const T value : values) {
      KV_TRY_ASSIGN(kept, ask(setting, value));
      if (kept == value) break;
    }
    return kept;
  }

 private:
  ComponentInstance exporter_;
  AtomContainer settings_;
};

// An exporter may keep a format in its sound settings that its file cannot hold. An AVI file names its sound
// by a format tag, which only linear sound, A-law and mu-law have here, and its exporter refuses any other
// (-206) before it makes the file; the others hold what they keep.
bool Accepts(ComponentInstance exporter, FourCC code) {
  return DescribeComponent(exporter).subtype != "VfW "_4cc || IsLinearPcm(code) ||
         IsOneOf(code, {"alaw"_4cc, "ulaw"_4cc});
}

bool Holds(SoundSettings& sound, FourCC code, ComponentInstance exporter) {
  if (!HoldsAsItsCodeSays(DescribeComponent(exporter).subtype, code)) return false;
  const Result<FourCC> kept = sound.ask(kSoundFormatSetting, code);
  return kept && SameFormat(*kept, code) && Accepts(exporter, code);
}

// What the output holds of the sound codes that --sound takes, for the refusal of `refused`. "Linear PCM
// only" would not explain the refusal of a linear format that the file keeps in another form.
std::string HeldSoundCodes(SoundSettings& sound, ComponentInstance exporter, FourCC refused) {
  std::vector<FourCC> held;
  for (const FourCC code : SoundCodecs()) {
    if (Holds(sound, code, exporter)) held.push_back(code);
  }
  if (!IsLinearPcm(refused) && std::ranges::all_of(held, IsLinearPcm)) return "linear PCM only";
  return "only " + ListOfCodes(held, " and ") + " sound";
}

Status KeepSampleRate(SoundSettings& sound, double source, const std::string& output,
                      SettingsOutcome& outcome) {
  std::vector<double> rates;
  if (source <= kMostSettingRate) rates.push_back(source);
  for (const double rate : RatesNearest(source, kCommonRates)) {
    if (rate != source) rates.push_back(rate);
  }
  std::vector<UnsignedFixed> fixed;
  fixed.reserve(rates.size());
  for (const double rate : rates) fixed.push_back(static_cast<UnsignedFixed>(std::llround(rate * kFixedOne)));
  KV_TRY_ASSIGN(const UnsignedFixed kept, sound.askFirstKept(kSampleRateSetting, fixed));
  const double written = static_cast<double>(kept) / kFixedOne;
  if (written != source) outcome.notes.push_back(RateNote(output, source, written));
  return Status::Ok;
}

Status KeepChannels(SoundSettings& sound, uint32_t source, const std::string& output,
                    SettingsOutcome& outcome) {
  std::vector<int16_t> counts;
  for (uint32_t count = std::min<uint32_t>(source, INT16_MAX); count > 0; --count)
    counts.push_back(static_cast<int16_t>(count));
  KV_TRY_ASSIGN(const int16_t kept, sound.askFirstKept(kChannelCountSetting, counts));
  if (static_cast<uint32_t>(kept) != source)
    outcome.notes.push_back(ChannelNote(output, source, static_cast<uint32_t>(kept)));
  return Status::Ok;
}

std::optional<AtomRef> HighResolutionAtom(AtomContainer settings, FourCC type) {
  const std::optional<AtomRef> sound = AtomRef(settings).child(kSoundMedia);
  const std::optional<AtomRef> audio = sound ? sound->child(kAudioSettingsTree) : std::nullopt;
  return audio ? audio->child(type) : std::nullopt;
}

// The rate and channels of the output's stream format.
std::optional<SourceSound> HighResolutionSound(AtomContainer settings) {
  const std::optional<AtomRef> format = HighResolutionAtom(settings, kOutputFormatAtom);
  if (!format || format->data().size() < sizeof(AudioStreamFormat)) return std::nullopt;
  const std::vector<uint8_t> data = format->data();
  return SourceSound{std::bit_cast<double>(LoadBig<uint64_t>(&data[offsetof(AudioStreamFormat, sampleRate)])),
                     LoadBig<uint32_t>(&data[offsetof(AudioStreamFormat, channelsPerFrame)])};
}

// The layout that the source's first sound track gives as many channels, as the settings hold a layout: its
// 32-bit words big-endian. Empty where the track gives none.
std::vector<uint8_t> SourceLayoutWords(Movie movie, uint32_t channels) {
  const Track track = FindTrackOfType(movie, kSoundMedia, 1);
  const Result<OwnedHandle> description = track ? SampleDescriptionOf(HostGetTrackMedia(track), 1)
                                                : Result<OwnedHandle>(Status::NoSuitableSource);
  const Result<std::vector<uint8_t>> layout =
      description ? SoundDescriptionProperty(*description, kChannelLayoutProperty) : description.status();
  const Result<uint32_t> count =
      layout ? FormatProperty<uint32_t>(kLayoutChannelCount, *layout) : layout.status();
  if (!count || *count != channels) return {};
  std::vector<uint8_t> words(layout->size() / sizeof(uint32_t) * sizeof(uint32_t));
  for (size_t at = 0; at < words.size(); at += sizeof(uint32_t)) {
    uint32_t word = 0;
    std::memcpy(&word, &(*layout)[at], sizeof word);
    StoreBig<uint32_t>(&words[at], word);
  }
  return words;
}

// How linear samples of a wide code lie in a stream format: its format ID, its flags but the byte order,
// which is the file's, and its sample size.
AudioStreamFormat WideCoding(FourCC code) {
  const bool floats = code == "fl32"_4cc || code == "fl64"_4cc;
  return {.format = kLinearPcmFormat,
          .formatFlags = (floats ? kPcmIsFloat : kPcmIsSignedInteger) | kPcmIsPacked,
          .bitsPerChannel = code == "in24"_4cc   ? 24u
                            : code == "fl64"_4cc ? 64u
                                                 : 32u};
}

// Whether the samples are alike but for their byte order.
bool CodesAs(const AudioStreamFormat& written, const AudioStreamFormat& coding) {
  return written.format == coding.format && written.bitsPerChannel == coding.bitsPerChannel &&
         (written.formatFlags & kPcmIsFloat) == (coding.formatFlags & kPcmIsFloat);
}

// Asks for the source's rate and channels in the output's stream format, and for the layout that the source
// gives them, or else for as many channels in their order; with a coding, for samples of it too.
Status AskHighResolutionSound(AtomContainer settings, const SourceSound& source, ByteSpan sourceLayout,
                              const std::optional<AudioStreamFormat>& coding) {
  const std::optional<AtomRef> format = HighResolutionAtom(settings, kOutputFormatAtom);
  if (!format || format->data().size() < sizeof(AudioStreamFormat)) return Status::AtomNotFound;
  std::vector<uint8_t> data = format->data();
  StoreBig<uint64_t>(&data[offsetof(AudioStreamFormat, sampleRate)],
                     std::bit_cast<uint64_t>(source.sampleRate));
  if (coding) {
    const uint32_t order =
        LoadBig<uint32_t>(&data[offsetof(AudioStreamFormat, formatFlags)]) & kPcmIsBigEndian;
    StoreBig<FourCC>(&data[offsetof(AudioStreamFormat, format)], coding->format);
    StoreBig<uint32_t>(&data[offsetof(AudioStreamFormat, formatFlags)], coding->formatFlags | order);
    StoreBig<uint32_t>(&data[offsetof(AudioStreamFormat, bitsPerChannel)], coding->bitsPerChannel);
    StoreBig<uint32_t>(&data[offsetof(AudioStreamFormat, framesPerPacket)], 1);
  }
  const uint32_t bits = LoadBig<uint32_t>(&data[offsetof(AudioStreamFormat, bitsPerChannel)]);
  const uint32_t frameBytes = bits / CHAR_BIT * source.channels;
  StoreBig<uint32_t>(&data[offsetof(AudioStreamFormat, channelsPerFrame)], source.channels);
  if (LoadBig<FourCC>(&data[offsetof(AudioStreamFormat, format)]) == kLinearPcmFormat) {
    StoreBig<uint32_t>(&data[offsetof(AudioStreamFormat, bytesPerFrame)], frameBytes);
    StoreBig<uint32_t>(&data[offsetof(AudioStreamFormat, bytesPerPacket)], frameBytes);
  }
  KV_TRY(ReplaceData(settings, *format, data));
  const std::optional<AtomRef> layout = HighResolutionAtom(settings, kOutputLayoutAtom);
  if (!layout || layout->data().size() < 2 * sizeof(uint32_t)) return Status::Ok;
  if (!sourceLayout.empty()) return ReplaceData(settings, *layout, sourceLayout);
  std::vector<uint8_t> tags = layout->data();
  StoreBig<uint32_t>(&tags[0], kDiscreteLayoutTag | source.channels);
  StoreBig<uint32_t>(&tags[sizeof(uint32_t)], 0);
  return ReplaceData(settings, *layout, tags);
}

// The stream format's fields that say how samples are coded, which a change of rate or channels leaves.
bool SameCoding(const AudioStreamFormat& a, const AudioStreamFormat& b) {
  return a.format == b.format && a.formatFlags == b.formatFlags && a.bitsPerChannel == b.bitsPerChannel;
}

// How the output's stream format codes its samples; its rate and channels are left at zero.
std::optional<AudioStreamFormat> HighResolutionFormat(AtomContainer settings) {
  const std::optional<AtomRef> format = HighResolutionAtom(settings, kOutputFormatAtom);
  if (!format || format->data().size() < sizeof(AudioStreamFormat)) return std::nullopt;
  const std::vector<uint8_t> data = format->data();
  const auto field = [&](size_t offset) { return LoadBig<uint32_t>(&data[offset]); };
  AudioStreamFormat coding;
  coding.format = field(offsetof(AudioStreamFormat, format));
  coding.formatFlags = field(offsetof(AudioStreamFormat, formatFlags));
  coding.bitsPerChannel = field(offsetof(AudioStreamFormat, bitsPerChannel));
  return coding;
}

// What kvexport calls linear samples in a line.
std::string SampleKind(FourCC code) {
  if (code == "fl32"_4cc) return "32-bit float";
  if (code == "fl64"_4cc) return "64-bit float";
  return code == "in24"_4cc ? "24-bit" : code == "in32"_4cc ? "32-bit" : "16-bit";
}

// The codes that hold a source's wide samples, the nearest first: floats become integers where a file holds
// none, and 24 bits become 32 where a file holds no 24-bit integers.
std::vector<FourCC> WideCodesFor(FourCC source) {
  if (source == "in24"_4cc) return {"in24"_4cc, "in32"_4cc};
  if (source == "fl32"_4cc) return {"fl32"_4cc, "in32"_4cc, "in24"_4cc};
  if (source == "fl64"_4cc) return {"fl64"_4cc, "in32"_4cc, "in24"_4cc};
  return {source};
}

// Empty when the output holds the source's wide samples as they are; `held` is none where it holds none of
// them.
std::string SampleSizeNote(const std::string& output, FourCC source, std::optional<FourCC> held) {
  if (!held) {
    return output + " holds no " + SampleKind(source) + " samples here: the sound is written in 16 bits";
  }
  if (*held == source) return {};
  return output + " holds no " + SampleKind(source) + " samples: the sound is written as " +
         SampleKind(*held) + " integers";
}

// Sound of more than two channels, or above the highest rate that the older settings tell, goes through the
// high-resolution settings where the exporter has them; the output then holds what they keep. A codec that
// --sound names reaches them as the older settings keep it: the high-resolution settings read those records
// as their own stream format, so the codec's format ID, flags and sample size are theirs, not a second list
// here. Where they cannot keep that coding at the source's rate and channels, the older settings stay.
Result<bool> KeepHighResolutionSound(ComponentInstance exporter, AtomContainer settings,
                                     const Options& options, const SourceSound& source, Movie movie,
                                     SettingsOutcome& outcome) {
  if (source.sampleRate <= kMostSettingRate && source.channels <= 2) return false;
  OwnedAtomContainer older;
  if (options.sound) KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter, older.out()));
  if (SetProperty(exporter, kMovieExporterType, kHighResolutionProperty, uint8_t{1}) != Status::Ok)
    return false;
  OwnedAtomContainer asked;
  std::optional<AudioStreamFormat> coding;
  const auto ask = [&](const std::optional<AudioStreamFormat>& wide) -> Status {
    if (options.sound) KV_TRY(MovieExporterSetSettingsFromAtomContainer(exporter, older));
    KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter, asked.out()));
    // Still at a rate and channels that the older settings tell, they say which code the format is.
    const std::optional<AtomRef> sound = AtomRef(asked).child(kSoundMedia);
    const std::optional<FourCC> code = sound ? sound->value<FourCC>(kSoundFormatSetting) : std::nullopt;
    if (options.sound && !(code && SameFormat(*code, *options.sound))) return Status::WrongFormat;
    coding = wide ? wide : HighResolutionFormat(asked);
    KV_TRY(AskHighResolutionSound(asked, source, SourceLayoutWords(movie, source.channels), wide));
    return MovieExporterSetSettingsFromAtomContainer(exporter, asked);
  };
  const auto keepsCoding = [&](auto same, FourCC code) {
    OwnedAtomContainer kept;
    if (MovieExporterGetSettingsAsAtomContainer(exporter, kept.out()) != Status::Ok) return false;
    const std::optional<AudioStreamFormat> written = HighResolutionFormat(kept);
    return coding && written && same(*written, *coding) && Accepts(exporter, code);
  };
  if (ask(std::nullopt) != Status::Ok || (options.sound && !keepsCoding(SameCoding, *options.sound))) {
    KV_TRY(SetProperty(exporter, kMovieExporterType, kHighResolutionProperty, uint8_t{0}));
    return false;
  }
  // Without --sound the source's wide samples are kept, or the nearest that the output holds.
  if (!options.sound && source.wideCode) {
    const std::vector<FourCC> codes = WideCodesFor(*source.wideCode);
    const auto held = std::ranges::find_if(codes, [&](FourCC code) {
      return ask(WideCoding(code)) == Status::Ok && keepsCoding(CodesAs, code);
    });
    if (held == codes.end()) KV_TRY(ask(std::nullopt));
    std::string note = SampleSizeNote(options.output, *source.wideCode,
                                      held == codes.end() ? std::nullopt : std::optional(*held));
    if (!note.empty()) outcome.notes.push_back(std::move(note));
  }
  OwnedAtomContainer kept;
  KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter, kept.out()));
  const std::optional<SourceSound> written = HighResolutionSound(kept);
  const std::optional<AtomRef> keptSound = AtomRef(kept).child(kSoundMedia);
  const std::optional<AtomRef> oldSound = AtomRef(settings).child(kSoundMedia);
  if (!written || !keptSound || !oldSound) return Status::AtomNotFound;
  if (written->sampleRate != source.sampleRate)
    outcome.notes.push_back(RateNote(options.output, source.sampleRate, written->sampleRate));
  if (written->channels != source.channels)
    outcome.notes.push_back(ChannelNote(options.output, source.channels, written->channels));
  // The settings that are handed over last carry these.
  KV_TRY(HostReplaceAtomContents(settings, oldSound->atom(), kept, keptSound->atom()));
  return true;
}

// Without --sound, the exporter's own codec holds 16 bits; a source of wider linear samples keeps them in a
// codec that the output holds, or else says in a line what becomes of them.
Status KeepSampleSize(SoundSettings& sound, ComponentInstance exporter, const SourceSound& source,
                      const std::string& output, SettingsOutcome& outcome) {
  if (!source.wideCode) return Status::Ok;
  OwnedAtomContainer own;
  KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter, own.out()));
  const std::optional<AtomRef> ownSound = AtomRef(own).child(kSoundMedia);
  const std::optional<FourCC> ownCode =
      ownSound ? ownSound->value<FourCC>(kSoundFormatSetting) : std::nullopt;
  const std::vector<FourCC> codes = WideCodesFor(*source.wideCode);
  const auto held = std::ranges::find_if(codes, [&](FourCC code) { return Holds(sound, code, exporter); });
  if (held == codes.end() && ownCode) KV_TRY(sound.ask(kSoundFormatSetting, *ownCode).status());
  std::string note =
      SampleSizeNote(output, *source.wideCode, held == codes.end() ? std::nullopt : std::optional(*held));
  if (!note.empty()) outcome.notes.push_back(std::move(note));
  return Status::Ok;
}

// The sound settings that kvexport leaves out are the exporter's own, for the source that it is given.
Status ApplySoundSettings(ComponentInstance exporter, AtomContainer settings, const Options& options,
                          Movie source, SettingsOutcome& outcome) {
  Ignore(SetProperty(exporter, kMovieExporterType, kSourceMovieProperty, source));
  KV_TRY(EmptyTree(settings, kSoundMedia));
  SoundSettings sound(exporter, settings);
  if (options.sound) {
    // An exporter that cannot even take the codec into its settings holds no sound of it.
    if (!Holds(sound, *options.sound, exporter)) {
      outcome.refusal = options.output + " holds " + HeldSoundCodes(sound, exporter, *options.sound) +
                        ", so it cannot use --sound " + CodeName(*options.sound);
      return Status::Ok;
    }
    if (const std::optional<int16_t> size = PlainSampleSize(*options.sound))
      KV_TRY(sound.ask(kSampleSizeSetting, *size).status());
  }
  const std::optional<SourceSound> had = SoundOf(source);
  if (!had) return Status::Ok;
  KV_TRY_ASSIGN(const bool highResolution,
                KeepHighResolutionSound(exporter, settings, options, *had, source, outcome));
  if (highResolution) return Status::Ok;
  if (!options.sound) KV_TRY(KeepSampleSize(sound, exporter, *had, options.output, outcome));
  KV_TRY(KeepSampleRate(sound, had->sampleRate, options.output, outcome));
  return KeepChannels(sound, had->channels, options.output, outcome);
}

// Hands the output the frame rate that kvexport chose for it, with its lines; one that cannot hold the
// source's frames is refused.
template <class Record>
Status ApplyChosenFrameRate(AtomContainer settings, FourCC tree, Setting<Record> setting, size_t offset,
                            const FrameRateOutcome& chosen, SettingsOutcome& outcome) {
  outcome.notes.insert(outcome.notes.end(), chosen.notes.begin(), chosen.notes.end());
  if (!chosen.refusal.empty()) {
    outcome.refusal = chosen.refusal;
    return Status::Ok;
  }
  return chosen.rate ? SetField(settings, tree, setting, offset, *chosen.rate) : Status::Ok;
}

// A DV stream holds its sound at 32, 44.1 or 48 kHz, in at most two channels at the two higher rates.
Status ApplyDvSound(ComponentInstance exporter, Movie source, const std::string& output,
                    SettingsOutcome& outcome) {
  const std::optional<SourceSound> had = SoundOf(source);
  if (!had) return Status::Ok;
  // At 32 kHz the stream holds 12-bit samples that lose much of a sound, so lower rates are raised to 48.
  const bool low = had->sampleRate < kDvLowestWholeRate;
  const double rate = low ? kDvBestRate : RatesNearest(had->sampleRate, kDvRates).front();
  KV_TRY(SetProperty(exporter, kSoundMedia, kDvSampleRateProperty, rate));
  if (low) {
    outcome.notes.push_back(output + " holds 16-bit sound at 44.1 and 48 kHz alone: the " +
                            Hertz(had->sampleRate) + " sound is written at 48 kHz");
  } else if (rate != had->sampleRate) {
    outcome.notes.push_back(RateNote(output, had->sampleRate, rate));
  }
  if (had->wideCode) {
    outcome.notes.push_back(output + " holds 16-bit sound: the " + SampleKind(*had->wideCode) +
                            " sound is written in 16 bits");
  }
  if (had->channels > kDvMostChannels)
    outcome.notes.push_back(ChannelNote(output, had->channels, kDvMostChannels));
  return Status::Ok;
}

// A movie file keeps the shape that the source's pictures are meant to show: pictures of pixels that are not
// square, coded anew, are described with the source's pixel aspect ratio and clean aperture, and a DV
// compressor is told whether they are 16:9 and progressive, so that its frames say so too.
Status KeepPictureShape(AtomContainer settings, Movie source) {
  constexpr FourCC kPictureSizeTree = "isiz"_4cc;
  const std::optional<PictureShape> shape = PictureShapeOf(source);
  if (!shape) return Status::Ok;
  if (!shape->squarePixels() && AtomRef(settings).child(kPictureSizeTree)) {
    if (const std::vector<uint8_t> stored = StoredPixelAspect(*shape); !stored.empty())
      KV_TRY(SetData(settings, kPictureSizeTree, kPixelAspectSetting, stored));
    if (const std::vector<uint8_t> stored = StoredCleanAperture(*shape); !stored.empty())
      KV_TRY(SetData(settings, kPictureSizeTree, kCleanApertureSetting, stored));
  }
  const std::optional<AtomRef> video = AtomRef(settings).child(kVideoMedia);
  const std::optional<FourCC> codec = video ? video->value<FourCC>(kSpatialSetting) : std::nullopt;
  if (!codec || !DvVariantOf(*codec)) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedHandle codecSettings, DvCompressorSettings(*codec, *shape));
  return SetData(settings, kVideoMedia, kCodecSettingsSetting, BytesOf(codecSettings));
}

// Asks the settings that the exporter keeps.
bool CopiesFrames(ComponentInstance exporter, FourCC codec) {
  if (DescribeComponent(exporter).subtype == kDvStreamFileType) return DvStreamIsOf(exporter, codec);
  OwnedAtomContainer settings;
  if (MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()) != Status::Ok) return false;
  const std::optional<AtomRef> video = AtomRef(settings).child(kVideoMedia);
  const Result<uint8_t> sequences =
      GetProperty<uint8_t>(exporter, kMovieExporterType, kWithSequencesProperty);
  return video && video->value<uint8_t>(kCopyFramesSetting).value_or(0) != 0 &&
         video->value<FourCC>(kSpatialSetting) == codec && sequences && *sequences != 0;
}

}  // namespace

bool HoldsPictures(ComponentInstance exporter) {
  return HoldsPictures(DescribeComponent(exporter).subtype);
}

bool HoldsSound(ComponentInstance exporter) {
  return HoldsSound(DescribeComponent(exporter).subtype);
}

std::string UncopiedVideo(ComponentInstance exporter, const Options& options, Movie source) {
  if (!options.input || !HoldsPictures(exporter)) return {};
  const std::optional<FourCC> codec = UnreadableCodec(source);
  if (!codec || CopiesFrames(exporter, *codec)) return {};
  const std::string fault = UnreadableVideo(*options.input, source);
  if (const char* option = PictureOption(options, false)) {
    std::string sentence = fault + ", so " + options.output + " cannot code them anew for " + option;
    if (options.video) sentence.append(1, ' ').append(CodeName(*options.video));
    return sentence;
  }
  return fault + ", so it cannot give " + options.output + " its pictures";
}

std::string UndecodedSound(ComponentInstance exporter, const Options& options, Movie source) {
  if (!options.input || !HoldsSound(DescribeComponent(exporter).subtype)) return {};
  return UndecodableSound(*options.input, source, options.output);
}

std::string UnusableOption(ComponentInstance exporter, const Options& options) {
  OwnedAtomContainer settings;
  Ignore(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
  const auto has = [&](FourCC tree) { return settings && AtomRef(settings).child(tree).has_value(); };
  const FourCC fileType = DescribeComponent(exporter).subtype;
  const bool dv = fileType == kDvStreamFileType;

  if (const char* option = PictureOption(options, dv); option && !has(kVideoMedia)) {
    return options.output +
           (HoldsPictures(fileType) ? " codes its pictures its own way" : " holds no pictures") +
           ", so it cannot use " + option;
  }
  if (options.sound && !has(kSoundMedia)) {
    return options.output + (HoldsSound(fileType) ? " codes its sound its own way" : " holds no sound") +
           ", so it cannot use --sound";
  }
  if (dv && options.video && !DvVariantOf(*options.video))
    return options.output + " holds DV, so --video can only name " + DvCodecNames();
  return {};
}

Result<SettingsOutcome> ApplyOptions(ComponentInstance exporter, Options options, Movie source) {
  SettingsOutcome outcome;
  if (DescribeComponent(exporter).subtype == kDvStreamFileType) {
    if (options.input) KV_TRY(ApplyDvSound(exporter, source, options.output, outcome));
    return outcome;
  }
  if (options.input && !HoldsSound(DescribeComponent(exporter).subtype) && HoldsPictures(exporter) &&
      FindTrackOfType(source, kSoundMedia))
    outcome.notes.push_back(options.output + " holds no sound: the sound of " + *options.input +
                            " is left out");
  // Pictures to be coded anew must be decoded first.
  const std::optional<FourCC> copied =
      options.input && !PictureOption(options, false) ? UnreadableCodec(source) : std::nullopt;
  if (!options.video && !copied) options.video = SubstituteForMissingCodec(exporter);
  const bool keepsSound = options.input || options.sound;
  OwnedAtomContainer settings;
  KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
  const auto has = [&](FourCC tree) { return AtomRef(settings).child(tree).has_value(); };
  const bool keepsFrameRate = options.input && has(kFlcTimeTree);
  const bool stepsAvi =
      options.input && DescribeComponent(exporter).subtype == kAviFileType && has(kVideoMedia);
  const bool keepsSoundHere = keepsSound && has(kSoundMedia);
  // Settings that go back unchanged may still lose what the exporter would take from the movie.
  if (!options.video && !options.quality && !options.dataRate && !copied && !keepsFrameRate && !stepsAvi &&
      !keepsSoundHere)
    return outcome;
  KV_TRY(copied ? AskToCopyFrames(exporter, settings, *copied) : ApplyVideoOptions(settings, options));
  if (options.input && !copied && DescribeComponent(exporter).subtype == kMovieFileType)
    KV_TRY(KeepPictureShape(settings, source));
  if (keepsFrameRate) {
    const bool flc = DescribeComponent(exporter).subtype == kFlcFileType;
    KV_TRY(ApplyChosenFrameRate(
        settings, kFlcTimeTree, kFlcFrameRate, 0,
        flc ? FlcFrameRate(source, options.output) : PictureSequenceFrameRate(source, options.output),
        outcome));
  }
  if (stepsAvi) {
    KV_TRY(ApplyChosenFrameRate(settings, kVideoMedia, kTemporalSetting,
                                offsetof(TemporalSettings, frameRate), AviFrameRate(source, options.output),
                                outcome));
  }
  if (keepsSoundHere) {
    KV_TRY(ApplySoundSettings(exporter, settings, options, source, outcome));
    if (!outcome.refusal.empty()) return outcome;
  }
  KV_TRY(MovieExporterSetSettingsFromAtomContainer(exporter, settings));
  return outcome;
}

}  // namespace kv::example
