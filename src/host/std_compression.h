// The standard compression settings components ('scdi') as their clients see them: the settings, and the
// calls that all four kinds share. The image and video kinds have more calls in std_image_compression.h.
//
//   KV_TRY_ASSIGN(SpatialSettings spatial, GetSetting(compressor, kSpatialSetting));
//   spatial.depth = 24;
//   KV_TRY(SetSetting(compressor, kSpatialSetting, spatial));
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "base/fixed.h"
#include "base/four_cc.h"
#include "base/geometry.h"
#include "base/pstring.h"
#include "host/atom_containers.h"
#include "host/components.h"
#include "host/memory.h"

namespace kv {

inline constexpr FourCC kStdCompressionType = "scdi"_4cc;
inline constexpr FourCC kStdImageSubtype = "imag"_4cc;
inline constexpr FourCC kStdVideoSubtype = "vide"_4cc;
inline constexpr FourCC kStdSoundSubtype = "soun"_4cc;
inline constexpr FourCC kStdAudioSubtype = "audi"_4cc;

#pragma pack(push, 2)
// Qualities run from 0 to 1024; 512 is normal.
struct SpatialSettings {
  FourCC codecType = 0;
  Component codec;    // none: any codec of the type
  int16_t depth = 0;  // 33 to 40 are greys of depth - 32
  uint32_t spatialQuality = 0;

  bool operator==(const SpatialSettings&) const = default;
};

struct TemporalSettings {
  uint32_t temporalQuality = 0;  // 0: key frames only
  Fixed frameRate = 0;           // 0: the source's
  int32_t keyFrameRate = 0;      // frames from one key frame to the next; 0: none is forced

  bool operator==(const TemporalSettings&) const = default;
};

struct DataRateSettings {
  int32_t bytesPerSecond = 0;  // 0: no limit
  int32_t frameDuration = 0;   // milliseconds; 0: derived from the frame rate
  uint32_t minSpatialQuality = 0;
  uint32_t minTemporalQuality = 0;

  bool operator==(const DataRateSettings&) const = default;
};

struct HardDataRateLimits {
  struct Limit {
    uint32_t bytes = 0;
    float seconds = 0;

    bool operator==(const Limit&) const = default;
  };

  uint32_t count = 0;
  std::array<Limit, 2> limits;

  bool operator==(const HardDataRateLimits&) const = default;
};

struct MultiPassSettings {
  uint8_t enabled = 0;
  uint8_t passMode = 0;

  bool operator==(const MultiPassSettings&) const = default;
};

// What a client adds to a settings dialog. The dialog that calls the procedures knows their types.
struct ExtendedProcs {
  void (*filterProc)() = nullptr;
  void (*hookProc)() = nullptr;
  RefCon refCon = nullptr;
  PString31 customButtonName;
};
#pragma pack(pop)
KV_PIN_SIZE(SpatialSettings, 14);
KV_PIN_SIZE(TemporalSettings, 12);
KV_PIN_SIZE(DataRateSettings, 16);
KV_PIN_SIZE(HardDataRateLimits, 20);
KV_PIN_SIZE(ExtendedProcs, 44);

// Tells the host how to attach a dialog to a window; the components only carry it.
using SheetRecord = std::array<uint32_t, 3>;

// The code of a setting, and the type of its value.
template <class Value>
struct Setting {
  constexpr operator FourCC() const { return type; }

  FourCC type;
};

// Image and video settings.
inline constexpr Setting<SpatialSettings> kSpatialSetting{"sptl"_4cc};
inline constexpr Setting<TemporalSettings> kTemporalSetting{"tprl"_4cc};
inline constexpr Setting<DataRateSettings> kDataRateSetting{"drat"_4cc};
inline constexpr Setting<HardDataRateLimits> kHardLimitsSetting{"hard"_4cc};
inline constexpr Setting<uint32_t> kPartialSyncRateSetting{"psfr"_4cc};
inline constexpr Setting<uint8_t> kFrameReorderingSetting{"bfra"_4cc};
inline constexpr Setting<MultiPassSettings> kMultiPassSetting{"mpes"_4cc};
inline constexpr Setting<std::array<uint8_t, 2>> kEndsSetting{"ends"_4cc};  // for session options only
inline constexpr Setting<FourCC> kCodecManufacturerSetting{"cmfr"_4cc};
// A frame less similar than this to the one before it becomes a key frame.
inline constexpr Setting<uint32_t> kKeyFrameSimilaritySetting{"ksim"_4cc};
inline constexpr Setting<uint16_t> kCompressionFlagsSetting{"cflg"_4cc};
inline constexpr Setting<Point> kDialogPositionSetting{"wndw"_4cc};
inline constexpr Setting<Handle> kColorTableSetting{"clut"_4cc};

// Video settings only.
inline constexpr Setting<int32_t> kImageWidthSetting{"iwdt"_4cc};
inline constexpr Setting<int32_t> kImageHeightSetting{"ihgt"_4cc};
inline constexpr Setting<FourCC> kScalingModeSetting{"scam"_4cc};
inline constexpr Setting<uint8_t> kDeinterlaceSetting{"dint"_4cc};

// Sound settings.
inline constexpr Setting<FourCC> kSoundFormatSetting{"ssct"_4cc};
inline constexpr Setting<UnsignedFixed> kSampleRateSetting{"ssrt"_4cc};
// The rate that was chosen before a compressor replaced it with its own.
inline constexpr Setting<UnsignedFixed> kInputRateSetting{"ssir"_4cc};
inline constexpr Setting<int16_t> kSampleSizeSetting{"ssss"_4cc};
inline constexpr Setting<int16_t> kChannelCountSetting{"sscc"_4cc};
inline constexpr Setting<uint8_t> kVariableBitRateSetting{"cvbr"_4cc};
inline constexpr Setting<uint8_t> kRateChangeSetting{"rcok"_4cc};
inline constexpr Setting<Handle> kAvailableFormatsSetting{"avai"_4cc};

// Settings of every kind.
inline constexpr Setting<uint32_t> kPreferencesSetting{"pref"_4cc};
inline constexpr Setting<ExtendedProcs> kExtendedProcsSetting{"xprc"_4cc};
inline constexpr Setting<SheetRecord> kSheetSetting{"shee"_4cc};
inline constexpr Setting<Handle> kCodecSettingsSetting{"cdec"_4cc};
inline constexpr Setting<Handle> kCodecTypeListSetting{"ctyl"_4cc};  // the native codes that may be offered
// All settings in one opaque block. The sound kinds take it like any other handle; the image and video kinds
// take it through SetImageSettingsState.
inline constexpr Setting<Handle> kSettingsState{"ssta"_4cc};

// Bits of the image and video kinds' preferences.
inline constexpr uint32_t kPreferMotion = 0x1;  // can be set, but never reads back
inline constexpr uint32_t kPreferSourceFrameRate = 0x4;
inline constexpr uint32_t kPreferZeroKeyFrameRate = 0x8;  // it may be 0
inline constexpr uint32_t kPreferBestDepth = 0x10;
inline constexpr uint32_t kPreferMovableDialog = 0x20;
inline constexpr uint32_t kPreferFixedFrameRate = 0x40;
inline constexpr uint32_t kPreferKilobits = 0x80;
inline constexpr uint32_t kPreferSessionOptions = 0x100;  // the client can reorder frames and run passes
inline constexpr uint32_t kPreferLockedReordering = 0x200;
inline constexpr uint32_t kPreferLockedMultiPass = 0x400;

// clang-format off
// Runs the dialog; DialogCancelled when the user cancels.
inline constexpr ComponentCall<10, Status()> StdCompressionRequestSettings;
// A setting that is not there answers ExtensionNotFound. A handle that comes back is the caller's.
inline constexpr ComponentCall<21, Status(FourCC type, void* value)> StdCompressionGetInfo;
inline constexpr ComponentCall<22, Status(FourCC type, const void* value)> StdCompressionSetInfo;
inline constexpr ComponentCall<26, Status(Handle* text)> StdCompressionGetSettingsAsText;
inline constexpr ComponentCall<27, Status(AtomContainer*)> StdCompressionGetSettingsAsAtomContainer;
inline constexpr ComponentCall<28, Status(AtomContainer)> StdCompressionSetSettingsFromAtomContainer;
// clang-format on

template <class Value>
Result<Value> GetSetting(ComponentInstance instance, Setting<Value> setting) {
  Value value{};
  KV_TRY(StdCompressionGetInfo(instance, setting, &value));
  return value;
}

// A copy; no handle where the setting holds none.
inline Result<OwnedHandle> GetSetting(ComponentInstance instance, Setting<Handle> setting) {
  OwnedHandle handle;
  KV_TRY(StdCompressionGetInfo(instance, setting, handle.out()));
  return handle;
}

// `fallback` when the setting cannot be read.
template <class Value>
Value SettingOr(ComponentInstance instance, Setting<Value> setting,
                std::type_identity_t<Value> fallback = {}) {
  const Result<Value> value = GetSetting(instance, setting);
  return value ? *value : fallback;
}

// A handle stays the caller's.
template <class Value>
Status SetSetting(ComponentInstance instance, Setting<Value> setting,
                  const std::type_identity_t<Value>& value) {
  return StdCompressionSetInfo(instance, setting, &value);
}

// No handle empties the settings.
inline Status SetImageSettingsState(ComponentInstance instance, Handle state) {
  return StdCompressionSetInfo(instance, kSettingsState, state);
}

}  // namespace kv
