// Colour statistics: they look at pictures, and then give the colour table that suits them all.
#pragma once

#include <cstdint>

#include "host/pixel_map.h"

namespace kv {

using ColorStatistics = struct ColorStatisticsRecord*;

inline constexpr int16_t kGiveColorTable = 1;
inline constexpr int16_t kMedianColorMethod = 2;

template <uint16_t Index, class Signature>
using ColorStatisticsRoutine = HostRoutine<HostGroup::ColorStatistics, Index, Signature>;

// clang-format off
inline constexpr ColorStatisticsRoutine<0x01, Status(ColorStatistics*, int16_t wanted, int16_t colorCount, int16_t method, int16_t version)> HostCreateColorStatistics;
inline constexpr ColorStatisticsRoutine<0x02, Status(ColorStatistics, PixelMapHandle)> HostAddPixelMapToColorStatistics;
// The caller owns the table, which has all the entries that were asked for.
inline constexpr ColorStatisticsRoutine<0x03, Status(ColorStatistics, Handle* colorTable)> HostGetColorStatistics;
inline constexpr ColorStatisticsRoutine<0x04, void(ColorStatistics)> HostDisposeColorStatistics;
// clang-format on

using OwnedColorStatistics = Owned<ColorStatistics, HostDisposeColorStatistics>;

}  // namespace kv
