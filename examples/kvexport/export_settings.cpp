#include "export_settings.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "dv_output.h"
#include "host/components.h"
#include "host/graphics_exporter.h"
#include "host/image_codec.h"
#include "host/movie_exporter.h"
#include "host/sound_components.h"
#include "host/std_compression.h"

namespace kv::example {
namespace {

// A named codec starts from full colour, not from the depth that suited the exporter's default codec.
constexpr int16_t kFullColorDepth = 24;

// Writes one big-endian field of a settings record. A record that is missing starts as zeros.
template <class Record, Scalar T>
Status SetField(AtomContainer settings, FourCC tree, Setting<Record> setting, size_t offset, T value) {
  const std::optional<AtomRef> parent = AtomRef(settings).child(tree);
  if (!parent) return Status::AtomNotFound;
  const std::optional<AtomRef> old = parent->child(setting);
  std::vector<uint8_t> record = old ? old->data() : std::vector<uint8_t>();
  record.resize(sizeof(Record));
  StoreBig<T>(&record[offset], value);
  if (!old) return parent->addData(setting, record);

  KV_TRY_ASSIGN(const OwnedAtomContainer scratch, NewAtomContainer());
  KV_TRY_ASSIGN(const AtomRef changed, AtomRef(scratch).addChild(setting, record));
  return HostReplaceAtomContents(settings, old->atom(), scratch, changed.atom());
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

Status ApplySoundOption(AtomContainer settings, FourCC format) {
  if (format != "raw "_4cc) KV_TRY(CheckCompressor(kSoundCompressorType, format));
  return SetField(settings, kSoundMedia, kSoundFormatSetting, 0, format);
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
  return !IsOneOf(fileType, {"FLI "_4cc, kGraphicsExporterType, "kvlk"_4cc});
}

// The first option given that sets how pictures are coded; a DV stream takes its codec by name.
const char* PictureOption(const Options& options, bool dv) {
  if (options.video && !dv) return "--video";
  if (options.quality) return "--quality";
  return options.dataRate ? "--data-rate" : nullptr;
}

}  // namespace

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
    return options.output + " holds DV, so --video can only name " + kDvCodecNames;
  return {};
}

Status ApplyOptions(ComponentInstance exporter, Options options) {
  if (DescribeComponent(exporter).subtype == kDvStreamFileType)
    return options.video ? CheckCompressor(kImageCompressorType, *options.video) : Status::Ok;
  if (!options.video) options.video = SubstituteForMissingCodec(exporter);
  if (!options.video && !options.sound && !options.quality && !options.dataRate) return Status::Ok;
  OwnedAtomContainer settings;
  KV_TRY(MovieExporterGetSettingsAsAtomContainer(exporter, settings.out()));
  KV_TRY(ApplyVideoOptions(settings, options));
  if (options.sound) KV_TRY(ApplySoundOption(settings, *options.sound));
  return MovieExporterSetSettingsFromAtomContainer(exporter, settings);
}

}  // namespace kv::example
