#include "standin/graphics/pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "standin/graphics/row_formats.h"
#include "standin/graphics/scaling.h"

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
        count_(RoundUp(lead_ + surface.width, format_.pixelsPerGroup)),
        groups_(count_ + 1) {}

  bool isYuv() const { return format_.isYuv; }

  // Valid until the next read; the caller may change it.
  PlainPixel* read(int y) {
    format_.unpack(start(y), count(), groups_.data(), palette_);
    return groups_.data() + lead_;
  }

  // The row itself when it holds plain pixels that can be used where they are, else null.
  PlainPixel* plainRow(int y) const {
    uint8_t* first = surface_.firstByte(y);
    const bool aligned = reinterpret_cast<uintptr_t>(first) % alignof(PlainPixel) == 0;
    return IsPlain(surface_.format) && aligned ? reinterpret_cast<PlainPixel*>(first) : nullptr;
  }

  // Row y of a YUV surface as RGB: in `out` when it is given, which has room for the row, else where read()
  // leaves its pixels.
  PlainPixel* readRgb(int y, PlainPixel* out) {
    if (!format_.unpackRgb || lead_ != 0 || (out && count_ != surface_.width)) {
      PlainPixel* pixels = read(y);
      YuvToRgb(pixels, surface_.width, out ? out : pixels);
      return out ? out : pixels;
    }
    PlainPixel* const pixels = out ? out : groups_.data();
    format_.unpackRgb(start(y), count(), pixels);
    return pixels;
  }

  // Whether row y shares a byte with row y of `other`.
  bool overlaps(int y, const RowAccess& other) const {
    const auto first = reinterpret_cast<uintptr_t>(start(y));
    const auto otherFirst = reinterpret_cast<uintptr_t>(other.start(y));
    return first < otherFirst + other.rowBytes() && otherFirst < first + rowBytes();
  }

  void write(int y, const PlainPixel* pixels) {
    if (count() != surface_.width) {
      std::copy_n(pixels, surface_.width, read(y));
      // The partner of an odd last pixel lends it no chroma: it may be mere padding.
      if (isYuv() && (lead_ + surface_.width) % 2 != 0) {
        PlainPixel& last = groups_[count_ - 1];
        last = (last & 0xFFFF) | (pixels[surface_.width - 1] & 0xFFFF0000);
      }
      pixels = groups_.data();
    }
    format_.pack(pixels, count(), start(y), palette_);
  }

 private:
  int count() const { return count_; }
  size_t rowBytes() const { return PackedRowBytes(surface_.format, count_); }
  uint8_t* start(int y) const { return surface_.window(-lead_, 0, 0, 0).firstByte(y); }

  Surface surface_;
  const RowFormat& format_;
  Palette palette_;
  int lead_;
  int count_;
  std::vector<PlainPixel> groups_;  // and one more, which a reader may look at beyond the row
};

// Hands `emit` the part `visible` of the source scaled to `width` x `height`, row by row.
template <class Emit>
void ScaleRows(RowAccess& source, const Surface& from, int width, int height, const Rect& visible,
               Emit emit) {
  const Taps columns(from.width, width);
  const Taps rows(from.height, height);
  const int firstRow = rows.first(visible.top);
  Plane<PlainPixel> narrowed(visible.width(), rows.first(visible.bottom - 1) + rows.count() - firstRow);
  for (int y = 0; y < narrowed.height(); ++y)
    NarrowRow(source.read(firstRow + y), columns, visible.left, visible.right, narrowed.row(y));

  std::vector<const PlainPixel*> taps(rows.count());
  std::vector<PlainPixel> row(visible.width());
  for (int y = visible.top; y < visible.bottom; ++y) {
    for (int k = 0; k < rows.count(); ++k) taps[k] = narrowed.row(rows.first(y) + k - firstRow);
    BlendRows(taps.data(), rows.weights(y), rows.count(), visible.width(), row.data());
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
  const bool converts = source.isYuv() != destination.isYuv();
  // Pixels that are already in the destination's colours when `converted`.
  const auto emit = [&](int y, PlainPixel* pixels, bool converted = false) {
    if (converts && !converted) {
      // Converted straight into a destination of plain pixels.
      PlainPixel* const plain = kMasked ? nullptr : destination.plainRow(y);
      PlainPixel* const out = plain ? plain : pixels;
      if (source.isYuv()) {
        YuvToRgb(pixels, to.width, out);
      } else {
        RgbToYuv(pixels, to.width, out);
      }
      if (plain) return;
    }
    if constexpr (kMasked) {
      const PlainPixel* old = destination.read(y);
      for (int x = 0; x < to.width; ++x) pixels[x] = lets(x, y) ? pixels[x] : old[x];
    }
    destination.write(y, pixels);
  };
  if (scales) {
    ScaleRows(source, from, width, height, visible, emit);
    return Status::Ok;
  }
  for (int y = 0; y < to.height; ++y) {
    // A row of plain pixels goes from where it lies, or into where it will lie, unless the two share bytes.
    const bool apart = !kMasked && !destination.overlaps(y, source);
    const PlainPixel* plainSource = apart && !converts ? source.plainRow(y) : nullptr;
    PlainPixel* plainDestination = apart && converts && source.isYuv() ? destination.plainRow(y) : nullptr;
    if (plainSource) {
      destination.write(y, plainSource);
    } else if (plainDestination) {
      source.readRgb(y, plainDestination);
    } else if (converts && source.isYuv()) {
      emit(y, source.readRgb(y, nullptr), true);
    } else {
      emit(y, source.read(y));
    }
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
