/*
 * Connects the component calls of the legacy sound settings to their handlers and writes the
 * settings as readable text. Opening allocates the instance's globals and gives them a fresh
 * description, on which the handlers depend. The text has lines for format, rate, sample size and
 * channels, in that order. A value is asked of the component instance, combined with a pattern
 * from the string resource and appended to one handle.
 */
#include "settings/sound/std_sound.h"

#include <algorithm>

#include "base/number_text.h"
#include "host/resources.h"
#include "host/sound_components.h"
#include "host/text_utilities.h"
#include "shell/component.h"
#include "shell/settings_text.h"

namespace kv {
namespace {

using Globals = StdSoundGlobals;

constexpr int16_t kSoundStrings = -19176;
constexpr int16_t kFormatLine = 1;
constexpr int16_t kUncompressedName = 2;
constexpr int16_t kSampleSizeLine = 3;
constexpr int16_t kChannelsLine = 4;
constexpr int16_t kRateLine = 5;

Status StdSoundOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<Globals>(self));
  return ResetSoundDescription(*globals);
}

Result<PString> FormatName(ComponentInstance self, FourCC format) {
  constexpr FourCC kUncompressed[] = {"raw "_4cc, "twos"_4cc, "sowt"_4cc, "NONE"_4cc};
  Component codec = HostFindNextComponent({}, {kSoundCompressorType, format});
  // A format that can be decompressed but not compressed still gets its codec's name.
  if (!codec) codec = HostFindNextComponent({}, {kSoundDecompressorType, format});
  // Linear formats share one name even if a codec exists, and a format without a codec gets that
  // name too.
  if (!codec || std::ranges::count(kUncompressed, format) != 0) {
    return LoadComponentString(self, kSoundStrings, kUncompressedName);
  }
  KV_TRY_ASSIGN(const PString name, ComponentName(codec));
  return name.empty() ? PString(FourCCText(format)) : name;
}

PString KilohertzText(UnsignedFixed rate) {
  // 44100 Hz in 16.16 exceeds a signed Fixed, so the division by 1000 comes before the cast and
  // gives 44.1. Rates above 65535 Hz are shown as that limit.
  constexpr UnsignedFixed kHighestShown = 65535u << 16;
  return FixedToPString(static_cast<Fixed>(std::min(rate, kHighestShown) / 1000));
}

Status StdSoundGetSettingsText(Globals& globals, Handle* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  const ComponentInstance self = globals.self;
  // Owned here until the last line is in, so a failure frees the text and leaves the caller with
  // null.
  KV_TRY_ASSIGN(OwnedHandle text, NewHandle());
  const auto line = [&](int16_t index, const PString& value) {
    KV_TRY_ASSIGN(const PString pattern, LoadComponentString(self, kSoundStrings, index));
    return AppendSettingsTextLine(pattern.view(), value.view(), text);
  };

  KV_TRY_ASSIGN(const PString name, FormatName(self, SettingOr(self, kSoundFormatSetting)));
  KV_TRY(line(kFormatLine, name));
  KV_TRY(line(kRateLine, KilohertzText(SettingOr(self, kSampleRateSetting))));
  KV_TRY(line(kSampleSizeLine, NumberToPString(SettingOr(self, kSampleSizeSetting))));
  KV_TRY(line(kChannelsLine, NumberToPString(SettingOr(self, kChannelCountSetting))));
  *result = text.release();
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<Globals>(
    On<ComponentOpen, StdSoundOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<Globals>>,
    On<ComponentVersion, ReturnVersion<kStdSoundVersion>>,
    On<StdCompressionRequestSettings, RunSoundSettingsDialog>,
    On<StdCompressionGetInfo, StdSoundGetInfo>,
    On<StdCompressionSetInfo, StdSoundSetInfo>,
    On<StdCompressionGetSettingsAsText, StdSoundGetSettingsText>,
    On<StdCompressionGetSettingsAsAtomContainer, StdSoundGetSettingsAtoms>,
    On<StdCompressionSetSettingsFromAtomContainer, StdSoundSetSettingsFromAtoms>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(StdSound1ComponentDispatch, kRoutines);

}  // namespace kv
