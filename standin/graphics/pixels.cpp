#include "standin/graphics/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "standin/graphics/row_formats.h"

namespace kv::standin {
namespace {

// Reads and writes the rows of a surface as plain pixels.
class RowAccess {
 public:
  explicit RowAccess(const Surface& surface)
      : surface_(surface),
        format_(*FindRowFormat(surface.format)),
        palette_(surface.format, surface.colorTable),
        lead_(surface.left % format_.pixelsPerGroup),
        groups_(RoundUp(lead_ + surface.width, format_.pixelsPerGroup)) {}

  bool isYuv() const { return format_.isYuv; }

  // Valid until the next read; the caller may change it.
  PlainPixel* read(int y) {
    format_.unpack(start(y), count(), groups_.data(), palette_);
    return groups_.data() + lead_;
  }

  void write(int y, const PlainPixel* pixels) {
    if (count() != surface_.width) {
      std::copy_n(pixels, surface_.width, read(y));
      // The partner of an odd last pixel lends it no chroma: it may be mere padding.
      if (isYuv() && (lead_ + surface_.width) % 2 != 0) {
        groups_.back() = (groups_.back() & 0xFFFF) | (pixels[surface_.width - 1] & 0xFFFF0000);
      }
      pixels = groups_.data();
    }
    format_.pack(pixels, count(), start(y), palette_);
  }

 private:
  int count() const { return static_cast<int>(groups_.size()); }
  uint8_t* start(int y) const { return surface_.window(-lead_, 0, 0, 0).firstByte(y); }

  Surface surface_;
  const RowFormat& format_;
  Palette palette_;
  int lead_;
  std::vector<PlainPixel> groups_;
};

// A triangle filter along one axis: linear interpolation when enlarging, an average when reducing.
class Taps {
 public:
  static constexpr int kBits = 8;

  Taps(int from, int to)
      : count_(from == to ? 1 : std::min(from, 2 * DivideRoundingUp(from, to))),
        weights_(static_cast<size_t>(count_) * to) {
    const double step = static_cast<double>(from) / to;
    std::vector<double> sums(count_);
    for (int i = 0; i < to; ++i) {
      const double centre = (i + 0.5) * step - 0.5;
      const int first = std::clamp(static_cast<int>(std::floor(centre)) - (count_ - 1) / 2, 0, from - count_);
      first_.push_back(first);
      double sum = 0;
      for (int k = 0; k < count_; ++k)
        sums[k] = sum += std::max(0.0, std::max(1.0, step) - std::abs(first + k - centre));
      // Rounding the running sum makes the weights add up exactly.
      for (int k = 0, given = 0; k < count_; ++k) {
        const auto upTo = static_cast<int>(std::lround(sums[k] / sum * (1 << kBits)));
        weights_[i * count_ + k] = static_cast<uint16_t>(upTo - std::exchange(given, upTo));
      }
    }
  }

  int count() const { return count_; }
  int first(int i) const { return first_[i]; }
  uint32_t weight(int i, int k) const { return weights_[i * count_ + k]; }

 private:
  int count_;
  std::vector<int> first_;
  std::vector<uint16_t> weights_;
};

// Sums weighted pixels two components at a time.
struct PixelSum {
  static constexpr uint32_t kLanes = 0x00FF00FF;

  void add(PlainPixel pixel, uint32_t weight) {
    even += (pixel & kLanes) * weight;
    odd += (pixel >> 8 & kLanes) * weight;
  }
  PlainPixel mean() const { return (even >> Taps::kBits & kLanes) | (odd & ~kLanes); }

  uint32_t even = 0x00800080;
  uint32_t odd = 0x00800080;
};

// Hands `emit` the part `visible` of the source scaled to `width` x `height`, row by row.
template <class Emit>
void ScaleRows(RowAccess& source, const Surface& from, int width, int height, const Rect& visible,
               Emit emit) {
  const Taps columns(from.width, width);
  const Taps rows(from.height, height);
  Plane<PlainPixel> narrowed(visible.width(), from.height);
  for (int y = rows.first(visible.top); y < rows.first(visible.bottom - 1) + rows.count(); ++y) {
    const PlainPixel* pixels = source.read(y);
    for (int x = visible.left; x < visible.right; ++x) {
      PixelSum sum;
      for (int k = 0; k < columns.count(); ++k) sum.add(pixels[columns.first(x) + k], columns.weight(x, k));
      narrowed.at(x - visible.left, y) = sum.mean();
    }
  }

  std::vector<PixelSum> sums(visible.width());
  std::vector<PlainPixel> row(sums.size());
  for (int y = visible.top; y < visible.bottom; ++y) {
    std::ranges::fill(sums, PixelSum());
    for (int k = 0; k < rows.count(); ++k) {
      const PlainPixel* pixels = narrowed.row(rows.first(y) + k);
      const uint32_t weight = rows.weight(y, k);
      for (size_t x = 0; x < sums.size(); ++x) sums[x].add(pixels[x], weight);
    }
    std::ranges::transform(sums, row.begin(), &PixelSum::mean);
    emit(y - visible.top, row.data());
  }
}

bool HaveSameColors(const Surface& a, const Surface& b) {
  return a.format == b.format &&
         (!IsIndexed(a.format) || std::ranges::equal(ColorsOf(a.colorTable), ColorsOf(b.colorTable), {},
                                                     &ColorSpec::rgb, &ColorSpec::rgb));
}

bool CopyVerbatim(const Surface& from, const Surface& to) {
  const bool wholeGroups = from.width % FindRowFormat(from.format)->pixelsPerGroup == 0;
  if (!wholeGroups || !from.startsAligned() || !to.startsAligned() || !HaveSameColors(from, to)) return false;
  const size_t size = PackedRowBytes(from.format, from.width);
  for (int y = 0; y < from.height; ++y) std::memmove(to.firstByte(y), from.firstByte(y), size);
  return true;
}

// Fills `to` with the part `visible` of `from` scaled to `width` x `height`. `lets(x, y)`, when it is not
// null, says which pixels of `to` may change.
template <class Lets = std::nullptr_t>
Status Transfer(const Surface& from, int width, int height, const Rect& visible, const Surface& to,
                Lets lets = {}) {
  constexpr bool kMasked = !std::is_null_pointer_v<Lets>;
  if (!FindRowFormat(from.format) || !FindRowFormat(to.format)) return Status::UnsupportedSource;
  if (visible.empty() || from.width <= 0 || from.height <= 0) return Status::Ok;
  const bool scales = from.width != width || from.height != height;
  const Surface used = scales ? from : from.window(visible.left, visible.top, to.width, to.height);
  if (!scales && !kMasked && CopyVerbatim(used, to)) return Status::Ok;

  RowAccess source(used);
  RowAccess destination(to);
  const auto emit = [&](int y, PlainPixel* pixels) {
    if (source.isYuv() != destination.isYuv()) (source.isYuv() ? YuvToRgb : RgbToYuv)(pixels, to.width);
    if constexpr (kMasked) {
      const PlainPixel* old = destination.read(y);
      for (int x = 0; x < to.width; ++x) pixels[x] = lets(x, y) ? pixels[x] : old[x];
    }
    destination.write(y, pixels);
  };
  if (scales) {
    ScaleRows(source, from, width, height, visible, emit);
  } else {
    for (int y = 0; y < to.height; ++y) emit(y, source.read(y));
  }
  return Status::Ok;
}

}  // namespace

int BitsPerPixel(PixelFormat format) {
  const RowFormat* known = FindRowFormat(format);
  return known ? known->bitsPerPixel : 0;
}

bool IsIndexed(PixelFormat format) {
  return format != pixel_format::kGray8 && BitsPerPixel(format) > 0 && BitsPerPixel(format) <= 8;
}

size_t PackedRowBytes(PixelFormat format, int width) {
  const RowFormat* known = FindRowFormat(format);
  return known ? static_cast<size_t>(RoundUp(width, known->pixelsPerGroup)) * known->bitsPerPixel / 8 : 0;
}

Surface Surface::Of(const PixelMapRecord& map) {
  return Of(PixelsOf(map), map.format(), map.colorTable);
}

Surface Surface::Of(const PixelMapRecord& map, const Rect& area) {
  return Of(map).window(area.left - map.bounds.left, area.top - map.bounds.top, area.width(), area.height());
}

Surface Surface::Of(PlaneView<const uint8_t> pixels, PixelFormat format, Handle colorTable) {
  return {
      const_cast<uint8_t*>(pixels.data), pixels.stride, 0, pixels.width, pixels.height, format, colorTable};
}

bool Surface::startsAligned() const {
  const RowFormat* known = FindRowFormat(format);
  return known && left % known->pixelsPerGroup == 0;
}

uint8_t* Surface::firstByte(int y) const {
  return rows + y * stride + left * BitsPerPixel(format) / 8;
}

Status ConvertPixels(const Surface& from, const Surface& to) {
  return Transfer(from, to.width, to.height, Rect::OfSize(to.width, to.height), to);
}

Status DrawPixels(const Surface& from, const PixelMapRecord& map, const Rect& to, const BitMapRecord* mask) {
  if (to.width() > INT16_MAX || to.height() > INT16_MAX) return Status::BadParameter;
  const Rect area = to.intersect(map.bounds).intersect(mask ? mask->bounds : to);
  if (area.empty()) return Status::Ok;
  const Rect visible = area.offset(-to.left, -to.top);
  if (!mask) return Transfer(from, to.width(), to.height(), visible, Surface::Of(map, area));

  return Transfer(from, to.width(), to.height(), visible, Surface::Of(map, area), [&](int x, int y) {
    const int column = area.left + x - mask->bounds.left;
    return mask->baseAddress[(area.top + y - mask->bounds.top) * mask->rowBytes + column / 8] &
           0x80 >> column % 8;
  });
}

PixelMapRecord MakePixelMap(PixelFormat format, const Rect& bounds, uint8_t* pixels, int32_t rowBytes) {
  constexpr int16_t kDirectPixels = 16;
  const auto bits = static_cast<int16_t>(BitsPerPixel(format));
  PixelMapRecord map{.baseAddress = pixels, .bounds = bounds, .pixelSize = bits, .pixelFormat = format};
  map.horizontalResolution = map.verticalResolution = FixedFromInt(72);
  map.pixelType = bits > 8 ? kDirectPixels : 0;
  map.componentCount = bits > 8 ? 3 : 1;
  map.componentSize = format == pixel_format::kRgb555 ? 5 : std::min<int16_t>(bits, 8);
  HostSetPixelMapRowBytes(map, rowBytes);
  return map;
}

}  // namespace kv::standin
