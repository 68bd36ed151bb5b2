// The settings as sound descriptions, and in words.
#include "host/framework.h"
#include "settings/audio/std_audio.h"

namespace kv {

// Only the first placeholder is replaced. A pattern without one is returned as it is, and the
// value does not appear.
std::string AudioText(AudioString string, std::string_view value) {
  constexpr std::string_view kPlaceholder = "^0";
  PString pattern;
  HostGetFrameworkString(kAudioStringList, static_cast<int16_t>(string), &pattern);
  std::string text(pattern.view());
  const size_t place = text.find(kPlaceholder);
  return place == std::string::npos ? text : text.replace(place, kPlaceholder.size(), value);
}

Result<OwnedHandle> DescriptionOf(const AudioSide& side) {
  return NewSoundDescriptionFromFormat(side.format, SoundForm::MovieLowestVersion, side.layout, side.cookie);
}

Result<OwnedObject> OutputText(const AudioSettings& settings, FourCC propertyClass, FourCC id) {
  KV_TRY_ASSIGN(const OwnedHandle description, DescriptionOf(settings.output));
  OwnedObject text;
  // The host writes an object reference into text, which then owns it, so an early return needs no
  // release.
  KV_TRY(HostGetSoundDescriptionProperty(description, propertyClass, id, sizeof(FoundationObject), text.out(),
                                         nullptr));
  return text;
}

std::optional<std::string> BitRateText(const AudioSettings& settings) {
  const Result<uint32_t> bits = ConverterProperty<uint32_t>(settings.output.converter(), kConverterBitRate);
  // An unknown rate and a rate of 0 are treated alike, and the summary then has no bit rate line.
  if (!bits || *bits == 0) return std::nullopt;
  if (*bits < 1000) return AudioText(AudioString::BitsPerSecond, std::to_string(*bits));
  // Adding 500 rounds to the nearest thousand: 127600 becomes 128100 / 1000 = 128. The sum is made
  // in 64 bits so that it cannot wrap.
  return AudioText(AudioString::KilobitsPerSecond, std::to_string((uint64_t{*bits} + 500) / 1000));
}

Result<std::string> SettingsSummary(const AudioSettings& settings) {
  KV_TRY_ASSIGN(const OwnedObject text, OutputText(settings, kSoundDescriptionClass, kSoundSettingsText));
  std::string summary = StringIn(text);
  if (const auto bitRate = BitRateText(settings))
    summary.append("\r").append(AudioText(AudioString::BitRate, *bitRate));
  return summary;
}

}  // namespace kv
