// The legacy standard sound settings component ('scdi'/'soun'): a format, a rate, a sample size, a channel
// count and the compressor's own settings, held in one sound description. It never compresses.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sound_description.h"
#include "host/std_compression.h"

namespace kv {

inline constexpr int32_t kStdSoundVersion = 0x30012;

struct StdSoundGlobals {
  ComponentInstance self;
  OwnedHandle description;      // version 0; a field that is 0 has its default
  UnsignedFixed inputRate = 0;  // 0: the description's rate

  // What is offered, and how.
  OwnedHandle allowedTypes;
  uint8_t allowVariableBitRate = 0;
  uint8_t allowRateChange = 0;
  uint32_t preferences = kPreferMovableDialog;
  ExtendedProcs extendedProcs;
  SheetRecord sheet{};
};

// sound_info.cpp
Status ResetSoundDescription(StdSoundGlobals&);
Status StdSoundGetInfo(StdSoundGlobals&, FourCC type, void* value);
Status StdSoundSetInfo(StdSoundGlobals&, FourCC type, const void* value);

// sound_storage.cpp
Result<OwnedHandle> GetSoundState(StdSoundGlobals&);
Status SetSoundState(StdSoundGlobals&, Handle state);
Status StdSoundGetSettingsAtoms(StdSoundGlobals&, AtomContainer*);
Status StdSoundSetSettingsFromAtoms(StdSoundGlobals&, AtomContainer);
// Whether a compressor's settings, a 'wave' list, cannot be those of `format`.
bool StdSoundCodecSettingsMismatch(FourCC format, ByteSpan settings);

// sound_dialog.cpp
Status RunSoundSettingsDialog(StdSoundGlobals&);

// offered_compressors.cpp
bool CompressorAllowed(const StdSoundGlobals&, FourCC format, const std::vector<FourCC>& hiddenFormats);
// The formats with a compressor that needs a freedom which the client has not granted.
Result<std::vector<FourCC>> BuildHiddenCompressorTable(const StdSoundGlobals&);
// In the order of their registration.
Result<std::vector<Component>> OfferedCompressors(const StdSoundGlobals&);

}  // namespace kv
