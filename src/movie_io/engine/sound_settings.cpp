/*
 * Collects the settings for writing a sound source by querying the exporter first, if the source
 * uses its settings, and then the source, whose answers replace the exporter's. Either both agree
 * on high resolution, and only that part is filled, or the older settings are taken one by one and
 * then fitted to what the kind of file allows. Most query statuses are ignored, so a value that no
 * query writes keeps what it held before.
 */
#include "movie_io/engine/sound_settings.h"

#include <algorithm>

#include "host/audio_formats.h"
#include "host/sound_components.h"
#include "host/std_compression.h"
#include "movie_io/engine/movie_source.h"

namespace kv {
namespace {

constexpr FourCC kAacFormat = "aac "_4cc;
constexpr FourCC kMpeg4AudioFormat = "mp4a"_4cc;
constexpr FourCC kAmrFormat = "samr"_4cc;

// A query that writes nothing counts as a no, as the answer starts at 0.
bool AnswersYes(const SettingsQuery& query, FourCC code) {
  uint8_t answer = 0;
  Ignore(query(code, &answer));
  return answer != 0;
}

// Empty when its size is answered as 0, or not at all.
std::vector<uint8_t> AskForBlock(const SettingsQuery& query, FourCC sizeCode, FourCC code) {
  uint32_t size = 0;
  Ignore(query(sizeCode, &size));
  std::vector<uint8_t> block(size);
  if (size != 0) Ignore(query(code, block.data()));
  return block;
}

void TakeHighResolutionSettings(const SettingsQuery& query, AudioStreamSetup& output) {
  if (query("osbd"_4cc, &output.format) == Status::Ok)
    output.cookie = AskForBlock(query, "mcsz"_4cc, kMagicCookieProperty);
  // Only linear PCM has a fixed number of bits per channel, so a size left from an earlier answer
  // is cleared for other formats.
  if (output.format.format != kLinearPcmFormat) output.format.bitsPerChannel = 0;
  // An empty layout does not overwrite one that an earlier call for the exporter has put here.
  std::vector<uint8_t> layout = AskForBlock(query, kLayoutSizeProperty, kChannelLayoutProperty);
  if (!layout.empty()) output.layout = std::move(layout);
}

void TakeSoundSettings(const SettingsQuery& query, SoundExportSettings& settings) {
  Ignore(query(kSampleRateSetting, &settings.sampleRate));
  Ignore(query(kInputRateSetting, &settings.inputRate));
  Ignore(query(kSampleSizeSetting, &settings.sampleSize));
  Ignore(query(kChannelCountSetting, &settings.channels));
  Ignore(query(kVariableBitRateSetting, &settings.variableBitRate));
  // Codec settings belong to a format, so a newly answered one drops those taken before. This has
  // to come before the next query, which may supply settings for the new format.
  if (query(kSoundFormatSetting, &settings.format) == Status::Ok) settings.codecSettings.reset();
  AskForHandle(query, kCodecSettingsSetting, settings.codecSettings);
  if (BytesOf(settings.codecSettings).empty()) settings.codecSettings.reset();
}

// What it finds makes no difference.
FourCC FindAmrCompressor() {
  HostFindNextComponent({}, {kSoundCompressorType, kAmrFormat});
  return kAmrFormat;
}

void SetRestrictedFormatDefaults(FourCC format, SoundExportSettings& settings) {
  const auto set = [&](FourCC code, int16_t channels, uint32_t rateHz, uint32_t inputRateHz) {
    // Replaces everything except the variable bit rate, so codec settings for the refused format
    // go too. Rates become 16.16: 44100 << 16 is 2890137600, which fits only an unsigned 32-bit
    // value.
    settings = {code, channels, 16, rateHz << 16, inputRateHz << 16, {}, settings.variableBitRate};
  };
  if (format == kAacFormat) set(kMpeg4AudioFormat, 2, 44100, 44100);
  if (format == kAmrFormat) set(FindAmrCompressor(), 1, 8000, 0);
  if (format == "Qclp"_4cc) set(format, 1, 8000, 0);
}

// MPEG-4 audio is looked up under its encoder's own code, 'aac '. Formats other than these two are
// not looked up and count as having an encoder.
bool LacksEncoder(FourCC format) {
  if (format == kMpeg4AudioFormat) return !HostFindNextComponent({}, {kAudioEncoderType, kAacFormat});
  return format == kAmrFormat && !HostFindNextComponent({}, {kSoundCompressorType, FindAmrCompressor()});
}

}  // namespace

SoundExportSettings SoundExportSettings::Of(const ExportSourceRecord& source, const SettingsQuery& exporter,
                                            const SoundRestrictions& restrictions) {
  const SettingsQuery query = QueryOf(source);
  SoundExportSettings settings;
  if (source.options.usesAudioConverters && AnswersYes(exporter, kHighResolutionProperty) &&
      AnswersYes(query, kHighResolutionProperty)) {
    settings.highResolution.emplace();
    if (UsesExporterSettings(query)) TakeHighResolutionSettings(exporter, *settings.highResolution);
    TakeHighResolutionSettings(query, *settings.highResolution);
    return settings;
  }

  if (UsesExporterSettings(query)) TakeSoundSettings(exporter, settings);
  TakeSoundSettings(query, settings);
  // Has to precede the check below, so that the list is searched for the format that will be
  // written.
  if (settings.format == "raw "_4cc && settings.sampleSize == 16) settings.format = "twos"_4cc;
  const std::span<const FourCC> allowed = restrictions.allowedFormats;
  // A format of 0, when nobody named one, is not found in such a list either and so gets the
  // defaults.
  if (!allowed.empty() && std::ranges::count(allowed, settings.format) == 0)
    SetRestrictedFormatDefaults(allowed.front(), settings);
  // Looked up last, as the defaults may have changed the format.
  settings.encoderMissing = restrictions.checksEncoder && LacksEncoder(settings.format);
  return settings;
}

SoundFormatDescription SoundExportSettings::over(const SoundFormatDescription& source) const {
  return {.format = format != 0 ? format : source.format,
          .channels = channels != 0 ? channels : source.channels,
          .sampleSize = sampleSize != 0 ? sampleSize : source.sampleSize,
          .sampleRate = sampleRate != 0 ? sampleRate : source.sampleRate};
}

}  // namespace kv
