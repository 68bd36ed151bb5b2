// The compressor's settings, and the 930-byte record in which the host carries them.
//
// No stored record changes them: setting them installs the defaults. They change only as frames ask for
// packets, for speed or for a quality in place of a data rate, and then stay so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::tmc {

// Whether the first picture is coded a second time, to refine it, in place of the second.
enum class HoldMode : uint32_t { Never, DecideAtFirstFrame, Always };

// Which partitions are searched: 16x16 alone, 8x8 too, or all seven and at third samples.
enum class CodingMode : uint32_t { Fast, Quadrants, Full };

struct TmcSettings {
  bool sliceMode = false;
  int32_t slicePayloadLimit = 1425;  // bytes
  HoldMode holdMode = HoldMode::DecideAtFirstFrame;
  bool fixedQuantizer = true;  // under a data rate, macroblocks stay near the running quantiser
  int32_t fixedQuality = 0;    // percent; with the flag, they also get no coarser than this
  bool frameSkipping = true;
  CodingMode codingMode = CodingMode::Full;
  bool sceneCutTest = true;
  int32_t sceneCutPercent = 50;
  bool headerFlag = true;  // passed on to the decoder in the sequence header
  bool intraRefresh = false;
  float refreshSeconds = 5;
};

inline constexpr size_t kSettingsRecordSize = 930;

std::array<uint8_t, kSettingsRecordSize> StoreSettings(const TmcSettings& settings);

}  // namespace kv::tmc
