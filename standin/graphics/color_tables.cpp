// The standard colour tables, and dither tables.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/numeric.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"

namespace kv::standin {
namespace {

constexpr RgbColor Color(int red, int green, int blue) {
  return {static_cast<uint16_t>(red * 257), static_cast<uint16_t>(green * 257),
          static_cast<uint16_t>(blue * 257)};
}

// Runs from white to black: a count of 4 gives 255, 170, 85 and 0. The count must be at least 2,
// or the division by `count - 1` fails.
std::vector<RgbColor> GrayRamp(int count) {
  std::vector<RgbColor> colors;
  for (int i = count - 1; i >= 0; --i)
    colors.push_back(Color(i * 255 / (count - 1), i * 255 / (count - 1), i * 255 / (count - 1)));
  return colors;
}

// Every mix of `levels` levels of red, green and blue, from white down.
std::vector<RgbColor> ColorCube(int levels) {
  std::vector<RgbColor> colors;
  // Divides evenly for the cubes built here: a step of 255 for 2 levels and 51 for 6, so the top
  // level is exactly 255.
  const int step = 255 / (levels - 1);
  for (int i = levels * levels * levels - 1; i >= 0; --i) {
    // Reads `i` as a three-digit number in base `levels`, with red as the highest digit and blue
    // as the lowest. With 6 levels, 215 has the digits 5, 5, 5 and is white, and 214 comes next
    // with its blue down to 204.
    colors.push_back(Color(i / (levels * levels) * step, i / levels % levels * step, i % levels * step));
  }
  return colors;
}

// A cube, with ramps of the levels it lacks inserted before its black.
std::vector<RgbColor> CubeWithRamps(int levels, std::initializer_list<RgbColor> hues,
                                    std::initializer_list<int> steps) {
  std::vector<RgbColor> colors = ColorCube(levels);
  // The hues are factors of 0 or 1, not full colours; a step gives them their brightness.
  // Inserting before the last entry keeps the ramps in the order given and black at the end.
  for (const RgbColor& hue : hues) {
    for (const int step : steps)
      colors.insert(colors.end() - 1, Color(hue.red * step, hue.green * step, hue.blue * step));
  }
  return colors;
}

// Null stands both for a depth without a standard table and for a table that could not be made.
// Otherwise the caller owns the handle.
Handle GetStandardColorTable(int16_t depth) {
  const std::vector<RgbColor> colors = StandardColors(depth);
  if (colors.empty()) return nullptr;
  Result<OwnedColorTable> table = NewColorTable(colors);
  if (!table) return nullptr;
  // The depth serves as the seed, so every copy of the same standard table carries the same one.
  RecordOf<ColorTableHead>(*table).seed = depth;
  return table->release();
}

// The atomic increment gives threads that ask at the same time different seeds.
uint32_t NewSeed() {
  static std::atomic<uint32_t> next = 1024;  // above every standard table's
  return next++;
}

// Each phase makes up for what the phases before it missed.
void DitherColor(const std::vector<std::array<int, 3>>& colors, NearestColors& nearest,
                 const std::array<int, 3>& wanted, uint8_t* phases) {
  // With only black and white to choose from, a wanted 64 gives black, white, black, black. What
  // is missed grows to 128, which is closer to 255; it then drops to -127 and recovers to 1, and
  // the phases average 63.75.
  std::array<int, 3> missed{};
  for (int phase = 0; phase < 4; ++phase) {
    for (int i = 0; i < 3; ++i) missed[i] += wanted[i];
    // Only the look-up sees clamped values. `missed` itself may leave the range of a byte, so an
    // overshoot is still paid back in later phases.
    phases[phase] = nearest(ClampToByte(missed[0]), ClampToByte(missed[1]), ClampToByte(missed[2]));
    for (int i = 0; i < 3; ++i) missed[i] -= colors[phases[phase]][i];
  }
}

using DitherEntries = std::array<uint8_t, 4 * kDitherTableEntries>;

// The entries of the last few colour tables asked for, which depend only on the colours' upper bytes.
class DitherCache {
 public:
  std::shared_ptr<const DitherEntries> find(const std::vector<std::array<int, 3>>& colors) {
    const std::scoped_lock lock(mutex_);
    const auto found = std::ranges::find(recent_, colors, &Entry::colors);
    if (found == recent_.end()) return nullptr;
    // Moves the entry found to the front and keeps the order of those before it: looking up C in
    // A, B, C leaves C, A, B.
    std::rotate(recent_.begin(), found, found + 1);
    return recent_.front().entries;
  }

  // The lock is not held while entries are computed, so two threads can miss and build the same
  // ones. The second to arrive is dropped here, which keeps the colours unique. Callers share
  // ownership of their entries, so those pushed out of the cache live on while in use.
  void add(std::vector<std::array<int, 3>> colors, std::shared_ptr<const DitherEntries> entries) {
    const std::scoped_lock lock(mutex_);
    if (std::ranges::find(recent_, colors, &Entry::colors) != recent_.end()) return;  // made meanwhile
    if (recent_.size() == kKept) recent_.pop_back();
    recent_.insert(recent_.begin(), {std::move(colors), std::move(entries)});
  }

 private:
  static constexpr size_t kKept = 8;
  struct Entry {
    std::vector<std::array<int, 3>> colors;
    std::shared_ptr<const DitherEntries> entries;
  };
  std::mutex mutex_;
  std::vector<Entry> recent_;  // the most recently used first
};

std::shared_ptr<const DitherEntries> DitherEntriesFor(std::span<const ColorSpec> table) {
  static DitherCache cache;
  // The key holds the same upper bytes that NearestColors compares, so tables that differ only in
  // their lower bytes can share their entries.
  std::vector<std::array<int, 3>> colors;
  for (const ColorSpec& color : table)
    colors.push_back({color.rgb.red >> 8, color.rgb.green >> 8, color.rgb.blue >> 8});
  if (auto found = cache.find(colors)) return found;

  auto entries = std::make_shared<DitherEntries>();
  // Made afresh for each call, since its look-ups fill in cells and take no lock.
  NearestColors nearest(table);
  for (int entry = 0; entry < static_cast<int>(kDitherTableEntries); ++entry) {
    // The entry number holds blue in its low four bits, green in the next five and red above them,
    // each stretched to reach 255. Entry 520 stands for red 1, green 0 and blue 8, which become 8,
    // 0 and 136.
    const std::array wanted{(entry >> 9) * 255 / 31, (entry >> 4 & 31) * 255 / 31, (entry & 15) * 255 / 15};
    DitherColor(colors, nearest, wanted, entries->data() + 4 * entry);
  }
  cache.add(std::move(colors), entries);
  return entries;
}

Status MakeDitherTable(Handle colorTable, Handle* table) {
  // Owns the fallback table until the function returns, because `colors` then points into it.
  OwnedColorTable standard;
  if (ColorsOf(colorTable).empty()) {
    standard.reset(GetStandardColorTable(8));
    if (!standard) return Status::OutOfMemory;
  }
  std::span<const ColorSpec> colors = ColorsOf(standard ? standard.get() : colorTable);
  // The phases are stored as bytes, which cannot name an entry beyond 255.
  colors = colors.first(std::min<size_t>(colors.size(), 256));

  // An existing handle is reused and resized; only a null one is replaced by a new handle, which
  // then belongs to the caller.
  if (!*table) {
    KV_TRY_ASSIGN(OwnedHandle made, NewHandle());
    *table = made.release();
  }
  KV_TRY(HostMemSetHandleSize(*table, kDitherTableHeadSize + 4 * kDitherTableEntries));
  const std::shared_ptr<const DitherEntries> entries = DitherEntriesFor(colors);
  // The handle is dereferenced only now, after the resizing, since that may move its block.
  std::ranges::copy(*entries, **table + kDitherTableHeadSize);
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
      // The 8 colours of the cube and 4 ramps of 2 steps make 16 entries.
      return CubeWithRamps(2, {kRed, kGreen, kBlue, kGray}, {170, 85});
    case 8:
      // The 216 colours of the cube and 4 ramps of 10 steps make 256 entries. The steps are the
      // multiples of 17 that the cube lacks, its own levels being multiples of 51.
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

NearestColors::NearestColors(std::span<const ColorSpec> colors)
    : cells_(kCellsPerSide * kCellsPerSide * kCellsPerSide) {
  for (const ColorSpec& color : colors.first(std::min<size_t>(colors.size(), 256)))
    colors_.push_back({color.rgb.red >> 8, color.rgb.green >> 8, color.rgb.blue >> 8});
}

// Fills cells as it goes, so one object must not be used by several threads at once without a
// lock.
uint8_t NearestColors::operator()(int red, int green, int blue) {
  int best = INT32_MAX;  // the distance above the index
  for (const uint8_t i : candidates(red, green, blue)) {
    const int r = colors_[i][0] - red;
    const int g = colors_[i][1] - green;
    const int b = colors_[i][2] - blue;
    // The distance sits above the index, so the smallest value is the closest colour and, among
    // equals, the first: at distance 12, indices 3 and 7 give 3075 and 3079. The largest distance,
    // 195075, still fits an int after the shift.
    best = std::min(best, (r * r + g * g + b * b) << 8 | i);
  }
  // The cast keeps the low byte, which is the index.
  return static_cast<uint8_t>(best);
}

// The closest colour to a point of the cell lies no further from it than the nearest of the colours' furthest
// distances from the cell, so whatever lies further from the whole cell than that is never the answer. What
// ties with the closest is as close, and stays, in the table's order.
const std::vector<uint8_t>& NearestColors::candidates(int red, int green, int blue) {
  // Rounds each channel down to its cell's first value, a multiple of 32: (200, 10, 40) has the
  // corner (192, 0, 32) and lies in cell (6 * 8 + 0) * 8 + 1 = 385.
  const std::array corner{red >> kCellBits << kCellBits, green >> kCellBits << kCellBits,
                          blue >> kCellBits << kCellBits};
  std::vector<uint8_t>& cell =
      cells_[((corner[0] >> kCellBits) * kCellsPerSide + (corner[1] >> kCellBits)) * kCellsPerSide +
             (corner[2] >> kCellBits)];
  // Empty can only mean not yet asked for: the colour that sets the bound always passes its own
  // test, so a finished cell has at least one candidate.
  if (!cell.empty()) return cell;

  constexpr int kLast = (1 << kCellBits) - 1;
  std::vector<int> nearest(colors_.size());
  int bound = INT32_MAX;
  for (size_t i = 0; i < colors_.size(); ++i) {
    int nearSum = 0, farSum = 0;
    for (int channel = 0; channel < 3; ++channel) {
      const int below = corner[channel] - colors_[i][channel];
      const int above = colors_[i][channel] - (corner[channel] + kLast);
      // For a cell that spans 192 to 223, a channel of 180 is 12 away at the nearest and 43 at the
      // furthest. A channel of 200 lies inside, so it is 0 and 23 away.
      const int near = std::max({below, above, 0});
      const int far = std::max(std::abs(below), std::abs(above));
      nearSum += near * near;
      farSum += far * far;
    }
    nearest[i] = nearSum;
    bound = std::min(bound, farSum);
  }
  for (size_t i = 0; i < colors_.size(); ++i) {
    if (nearest[i] <= bound) cell.push_back(static_cast<uint8_t>(i));
  }
  return cell;
}

}  // namespace kv::standin
