// Chooses a colour table by splitting the colours seen into ever tighter groups. Pictures with no more
// colours than the table has entries get exactly theirs.
#include "host/color_statistics.h"
#include "base/numeric.h"

#include <algorithm>
#include <array>
#include <set>

#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"

namespace kv {
namespace standin {

using Rgb = std::array<uint8_t, 3>;

struct ColorSum {
  // Needs a count above 0, which is why SplitIntoColors drops empty cells before it forms any
  // group.
  double mean(int axis) const { return sums[axis] / count; }

  double count = 0;
  std::array<double, 3> sums{};
};

}  // namespace standin

// Both collections fill side by side, because only GetTable decides which one the table comes
// from.
struct ColorStatisticsRecord {
  standin::Counted counted{"colour statistics"};
  size_t colorCount = 0;
  std::set<standin::Rgb> exact;                           // stops growing once it has more than `colorCount`
  std::vector<standin::ColorSum> cells{size_t{1} << 15};  // by five bits of each component
};

namespace standin {
namespace {

struct Group {
  // A group only borrows its cells, which stay in the vector that SplitIntoColors holds. Each cell
  // counts as all its pixels lying at its mean, so a group of a single cell has a spread of 0.
  explicit Group(std::span<ColorSum> members) : cells(members) {
    for (const ColorSum& cell : cells) {
      total.count += cell.count;
      for (int i = 0; i < 3; ++i) total.sums[i] += cell.sums[i];
    }
    for (int i = 0; i < 3; ++i) {
      double error = 0;
      for (const ColorSum& cell : cells)
        error += cell.count * (cell.mean(i) - total.mean(i)) * (cell.mean(i) - total.mean(i));
      // The strict comparison leaves a tie to the earlier axis.
      if (error > spread) spread = error, axis = i;
    }
  }

  std::span<ColorSum> cells;
  ColorSum total;
  int axis = 0;       // along which the colours differ most
  double spread = 0;  // the squared error along it
};

RgbColor Widen(double red, double green, double blue) {
  // The value becomes a whole number before it is multiplied, so both bytes of the result are the
  // same: 128 gives 0x8080, and 255 gives 0xFFFF.
  const auto widen = [](double value) { return static_cast<uint16_t>(AddHalfAndTruncate<int>(value) * 257); };
  return {widen(red), widen(green), widen(blue)};
}

std::vector<RgbColor> SplitIntoColors(std::vector<ColorSum> cells, size_t count) {
  std::erase_if(cells, [](const ColorSum& cell) { return cell.count == 0; });
  std::vector<Group> groups{Group(cells)};
  while (groups.size() < count) {
    Group& widest = *std::ranges::max_element(groups, {}, &Group::spread);
    // Reorders cells within this group's own span only, so the spans of the other groups stay
    // right. `upper` is the tail whose means are not below the group's mean.
    const auto upper = std::ranges::partition(widest.cells, [&](const ColorSum& cell) {
      return cell.mean(widest.axis) < widest.total.mean(widest.axis);
    });
    // One side is empty when the cells do not differ, as in a group of one cell. No other group
    // has a larger spread, so splitting ends, perhaps with fewer colours than asked for.
    if (upper.empty() || upper.size() == widest.cells.size()) break;
    // This must come before the new group is added: growing the vector may move the groups and
    // leave `widest` dangling.
    widest = Group(widest.cells.first(widest.cells.size() - upper.size()));
    groups.emplace_back(std::span(upper));
  }
  std::vector<RgbColor> colors;
  colors.reserve(groups.size());
  for (const Group& group : groups)
    colors.push_back(Widen(group.total.mean(0), group.total.mean(1), group.total.mean(2)));
  return colors;
}

Status Create(ColorStatistics* made, int16_t, int16_t colorCount, int16_t, int16_t) {
  // An index into the table has to fit in a byte, hence at most 256 colours.
  if (colorCount < 1 || colorCount > 256) return Status::BadParameter;
  *made = new ColorStatisticsRecord{.colorCount = static_cast<size_t>(colorCount)};
  return Status::Ok;
}

Status AddPixels(ColorStatistics statistics, PixelMapHandle map) {
  if (!statistics || !map) return Status::BadParameter;
  const Surface source = Surface::Of(RecordOf<PixelMapRecord>(map));
  std::vector<uint8_t> rgb(size_t{3} * source.width * source.height);
  // Brings every source format to three bytes a pixel without row padding. A failure returns
  // before anything is counted, so the statistics stay as they were.
  KV_TRY(ConvertPixels(source, Surface::Of({rgb.data(), 3 * source.width, source.width, source.height},
                                           pixel_format::kRgb24)));
  for (size_t at = 0; at < rgb.size(); at += 3) {
    const Rgb color{rgb[at], rgb[at + 1], rgb[at + 2]};
    // The upper five bits of each component form the index: (255, 128, 8) falls into 31 * 1024 +
    // 16 * 32 + 1 = 32257.
    ColorSum& cell = statistics->cells[(color[0] >> 3) << 10 | (color[1] >> 3) << 5 | color[2] >> 3];
    ++cell.count;
    // The sums take all eight bits, so a cell's mean is finer than its index.
    for (int i = 0; i < 3; ++i) cell.sums[i] += color[i];
    // One colour beyond the table's size is let in, which is enough for GetTable to see that there
    // are too many.
    if (statistics->exact.size() <= statistics->colorCount) statistics->exact.insert(color);
  }
  return Status::Ok;
}

Status GetTable(ColorStatistics statistics, Handle* table) {
  if (!statistics) return Status::BadParameter;
  std::vector<RgbColor> colors;
  if (statistics->exact.size() > statistics->colorCount) {
    // The cells are passed as a copy, which the splitting reorders and shortens. The record keeps
    // its own and can take more pictures afterwards.
    colors = SplitIntoColors(statistics->cells, statistics->colorCount);
  } else {
    for (const Rgb& color : statistics->exact) colors.push_back(Widen(color[0], color[1], color[2]));
  }
  // The table has the size asked for even when fewer colours were found; the rest are default
  // entries at its end.
  colors.resize(statistics->colorCount);
  KV_TRY_ASSIGN(OwnedColorTable made, NewColorTable(colors));
  *table = made.release();
  return Status::Ok;
}

const Services kServices{
    Serve(HostCreateColorStatistics, Create),
    Serve(HostAddPixelMapToColorStatistics, AddPixels),
    Serve(HostGetColorStatistics, GetTable),
    Serve(HostDisposeColorStatistics, [](ColorStatistics statistics) { delete statistics; }),
};

}  // namespace
}  // namespace standin
}  // namespace kv
