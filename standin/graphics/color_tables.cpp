// The standard colour tables, and dither tables.
#include <algorithm>
#include <atomic>

#include "base/numeric.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"

namespace kv::standin {
namespace {

constexpr RgbColor Color(int red, int green, int blue) {
  return {static_cast<uint16_t>(red * 257), static_cast<uint16_t>(green * 257),
          static_cast<uint16_t>(blue * 257)};
}

std::vector<RgbColor> GrayRamp(int count) {
  std::vector<RgbColor> colors;
  for (int i = count - 1; i >= 0; --i)
    colors.push_back(Color(i * 255 / (count - 1), i * 255 / (count - 1), i * 255 / (count - 1)));
  return colors;
}

// Every mix of `levels` levels of red, green and blue, from white down.
std::vector<RgbColor> ColorCube(int levels) {
  std::vector<RgbColor> colors;
  const int step = 255 / (levels - 1);
  for (int i = levels * levels * levels - 1; i >= 0; --i) {
    colors.push_back(Color(i / (levels * levels) * step, i / levels % levels * step, i % levels * step));
  }
  return colors;
}

// A cube, with ramps of the levels it lacks inserted before its black.
std::vector<RgbColor> CubeWithRamps(int levels, std::initializer_list<RgbColor> hues,
                                    std::initializer_list<int> steps) {
  std::vector<RgbColor> colors = ColorCube(levels);
  for (const RgbColor& hue : hues) {
    for (const int step : steps)
      colors.insert(colors.end() - 1, Color(hue.red * step, hue.green * step, hue.blue * step));
  }
  return colors;
}

Handle GetStandardColorTable(int16_t depth) {
  const std::vector<RgbColor> colors = StandardColors(depth);
  if (colors.empty()) return nullptr;
  Result<OwnedColorTable> table = NewColorTable(colors);
  if (!table) return nullptr;
  RecordOf<ColorTableHead>(*table).seed = depth;
  return table->release();
}

uint32_t NewSeed() {
  static std::atomic<uint32_t> next = 1024;  // above every standard table's
  return next++;
}

// Each phase makes up for what the phases before it missed.
void DitherColor(std::span<const ColorSpec> colors, const std::array<int, 3>& wanted, uint8_t* phases) {
  std::array<int, 3> missed{};
  for (int phase = 0; phase < 4; ++phase) {
    for (int i = 0; i < 3; ++i) missed[i] += wanted[i];
    phases[phase] =
        NearestColor(colors, ClampToByte(missed[0]), ClampToByte(missed[1]), ClampToByte(missed[2]));
    const RgbColor& chosen = colors[phases[phase]].rgb;
    missed = {missed[0] - (chosen.red >> 8), missed[1] - (chosen.green >> 8), missed[2] - (chosen.blue >> 8)};
  }
}

Status MakeDitherTable(Handle colorTable, Handle* table) {
  OwnedColorTable standard;
  if (ColorsOf(colorTable).empty()) {
    standard.reset(GetStandardColorTable(8));
    if (!standard) return Status::OutOfMemory;
  }
  std::span<const ColorSpec> colors = ColorsOf(standard ? standard.get() : colorTable);
  colors = colors.first(std::min<size_t>(colors.size(), 256));

  if (!*table) {
    KV_TRY_ASSIGN(OwnedHandle made, NewHandle());
    *table = made.release();
  }
  KV_TRY(HostMemSetHandleSize(*table, kDitherTableHeadSize + 4 * kDitherTableEntries));
  for (int entry = 0; entry < static_cast<int>(kDitherTableEntries); ++entry) {
    const std::array wanted{(entry >> 9) * 255 / 31, (entry >> 4 & 31) * 255 / 31, (entry & 15) * 255 / 15};
    DitherColor(colors, wanted, **table + kDitherTableHeadSize + 4 * entry);
  }
  return Status::Ok;
}

Status LockDitherTable(Handle table, bool locked) {
  HostMemSetHandleState(table, locked ? kHandleLocked : 0);
  return table ? Status::Ok : Status::NullHandle;
}

void DisposeTable(Handle table) {
  HostMemDisposeHandle(table);
}

const Services kServices{
    Serve(HostGetStandardColorTable, GetStandardColorTable),
    Serve(HostGetNewColorTableSeed, NewSeed),
    Serve(HostDisposeColorTable, DisposeTable),
    Serve(HostMakeIndexedDitherTable, MakeDitherTable),
    Serve(HostLockIndexedDitherTable, LockDitherTable),
    Serve(HostDisposeIndexedDitherTable, DisposeTable),
};

}  // namespace

std::vector<RgbColor> StandardColors(int depth) {
  constexpr RgbColor kRed{1, 0, 0}, kGreen{0, 1, 0}, kBlue{0, 0, 1}, kGray{1, 1, 1};
  switch (depth) {
    case 4:
      return CubeWithRamps(2, {kRed, kGreen, kBlue, kGray}, {170, 85});
    case 8:
      return CubeWithRamps(6, {kRed, kGreen, kBlue, kGray}, {238, 221, 187, 170, 136, 119, 85, 68, 34, 17});
    case 1:
    case 2:
    case 33:
    case 34:
    case 36:
    case 40:
      return GrayRamp(1 << BitsOfDepth(depth));
    default:
      return {};
  }
}

uint8_t NearestColor(std::span<const ColorSpec> colors, int red, int green, int blue) {
  int best = INT32_MAX;  // the distance above the index
  for (size_t i = 0; i < colors.size(); ++i) {
    const int r = (colors[i].rgb.red >> 8) - red;
    const int g = (colors[i].rgb.green >> 8) - green;
    const int b = (colors[i].rgb.blue >> 8) - blue;
    best = std::min(best, (r * r + g * g + b * b) << 8 | static_cast<int>(i));
  }
  return static_cast<uint8_t>(best);
}

}  // namespace kv::standin
