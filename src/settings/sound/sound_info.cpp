// Get-info and set-info of the legacy sound component.
#include <algorithm>

#include "base/byte_writer.h"
#include "host/sound_components.h"
#include "settings/records/setting_values.h"
#include "settings/sound/std_sound.h"

namespace kv {
namespace {

using Globals = StdSoundGlobals;

// 44100 in 16.16 is 2890137600, past the signed 32-bit range, hence the unsigned literal.
constexpr UnsignedFixed kDefaultRate = 44100u << 16;

// type_identity_t keeps the fallback out of deduction, so a literal 16 takes the field's 16-bit
// type and CopyOut writes two bytes.
template <class T>
T OrDefault(T value, std::type_identity_t<T> fallback) {
  return value != 0 ? value : fallback;
}

// Valid until an extension changes.
SoundFormatDescription& DescriptionOf(Globals& globals) {
  return RecordOf<SoundFormatDescription>(globals.description);
}

Result<OwnedHandle> ListOfferedFormats(const Globals& globals) {
  KV_TRY_ASSIGN(const std::vector<Component> compressors, OfferedCompressors(globals));
  // With nothing to offer, the caller gets a null handle and success.
  if (compressors.empty()) return OwnedHandle();
  ByteBuilder formats;
  for (const Component compressor : compressors)
    formats.little<FourCC>(DescribeComponent(compressor).subtype);
  return NewHandleFrom(formats.written());
}

// Stores NONE as raw, and 0 as unset. Raw and 0 need no compressor, while another format without
// one is refused: the old format stays, but the codec settings are cleared.
Status SetFormat(Globals& globals, const void* value) {
  FourCC format = 0;
  KV_TRY(CopyIn(value, format));
  if (format == "NONE"_4cc) format = "raw "_4cc;
  if (format != 0 && format != "raw "_4cc && !HostFindNextComponent({}, {kSoundCompressorType, format})) {
    KV_TRY(SetSoundExtension(globals.description, kWaveExtension, nullptr));
    return Status::ComponentNotFound;
  }
  DescriptionOf(globals).format = format;
  return Status::Ok;
}

// Null is tested first because ValueOrZero would turn it into 0, which both callers allow.
Status SetOneOf(std::initializer_list<int16_t> allowed, const void* value, int16_t& field) {
  if (!value || std::ranges::count(allowed, ValueOrZero<int16_t>(value)) == 0) return Status::BadParameter;
  return CopyIn(value, field);
}

// A null value clears the field and succeeds, unlike CopyIn, which refuses null.
template <class T>
Status SetOrClear(const void* value, T& field) {
  field = ValueOrZero<T>(value);
  return Status::Ok;
}

}  // namespace

// Replaces the whole description, and with it the extensions. The input rate lives outside it and
// is cleared separately; the type list, the allow flags and the preferences stay.
Status ResetSoundDescription(Globals& globals) {
  KV_TRY_ASSIGN(globals.description, NewSoundDescription(SoundFormatDescription()));
  globals.inputRate = 0;
  return Status::Ok;
}

// Description fields that are 0 are reported with a default: twos, 44100 Hz, 16 bits, 2 channels.
// Handles go out through HandOut, so the caller owns them.
Status StdSoundGetInfo(Globals& globals, FourCC type, void* value) {
  if (!value) return Status::BadParameter;
  const SoundFormatDescription description = DescriptionOf(globals);
  switch (type) {
    case kSoundFormatSetting:
      return CopyOut(OrDefault(description.format, "twos"_4cc), value);
    case kSampleRateSetting:
      return CopyOut(OrDefault(description.sampleRate, kDefaultRate), value);
    case kInputRateSetting:
      // An input rate equal to the output rate is reported as 0, which RecordsToStore leaves out
      // of the stored settings.
      return CopyOut(globals.inputRate != description.sampleRate ? globals.inputRate : 0, value);
    case kSampleSizeSetting:
      return CopyOut(OrDefault(description.sampleSize, 16), value);
    case kChannelCountSetting:
      return CopyOut(OrDefault(description.channels, 2), value);
    case kCodecSettingsSetting:
      return HandOut(SoundExtensionOf(globals.description, kWaveExtension), value);
    case kCodecTypeListSetting:
      return HandOut(DuplicateHandle(globals.allowedTypes), value);
    case kAvailableFormatsSetting:
      return HandOut(ListOfferedFormats(globals), value);
    case kVariableBitRateSetting:
      return CopyOut(globals.allowVariableBitRate, value);
    case kRateChangeSetting:
      return CopyOut(globals.allowRateChange, value);
    case kPreferencesSetting:
      return CopyOut(globals.preferences, value);
    case kSheetSetting:
      return CopyOut(globals.sheet, value);
    case kExtendedProcsSetting:
      return CopyOut(globals.extendedProcs, value);
    case kSettingsState:
      return HandOut(GetSoundState(globals), value);
    default:
      return Status::ExtensionNotFound;
  }
}

// Null is not refused up front, because it clears the codec settings, the type list, the two allow
// flags and the procedures, and as a state it resets the description. The remaining settings
// refuse it.
Status StdSoundSetInfo(Globals& globals, FourCC type, const void* value) {
  switch (type) {
    case kSoundFormatSetting:
      return SetFormat(globals, value);
    case kSampleRateSetting:
      return CopyIn(value, DescriptionOf(globals).sampleRate);
    case kInputRateSetting:
      return CopyIn(value, globals.inputRate);
    case kSampleSizeSetting:
      // 0 means unset, and get-info then answers 16.
      return SetOneOf({0, 8, 16}, value, DescriptionOf(globals).sampleSize);
    case kChannelCountSetting:
      return SetOneOf({0, 1, 2}, value, DescriptionOf(globals).channels);
    case kCodecSettingsSetting:
      return SetSoundExtension(globals.description, kWaveExtension, ValueOrZero<Handle>(value));
    case kCodecTypeListSetting:
      return KeepCopy(value, globals.allowedTypes);
    case kVariableBitRateSetting:
      return SetOrClear(value, globals.allowVariableBitRate);
    case kRateChangeSetting:
      return SetOrClear(value, globals.allowRateChange);
    case kPreferencesSetting:
      return CopyIn(value, globals.preferences);
    case kSheetSetting:
      return CopyIn(value, globals.sheet);
    case kExtendedProcsSetting:
      return SetOrClear(value, globals.extendedProcs);
    case kSettingsState:
      return SetSoundState(globals, ValueOrZero<Handle>(value));
    default:
      // The list of offered formats can be read but not set, so it ends here too.
      return Status::ExtensionNotFound;
  }
}

}  // namespace kv
