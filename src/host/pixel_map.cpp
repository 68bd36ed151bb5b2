#include "host/pixel_map.h"

#include <algorithm>

namespace kv {

std::span<ColorSpec> ColorsOf(Handle colorTable) {
  const auto* head = CheckedRecordOf<ColorTableHead>(colorTable);
  if (!head || head->lastIndex < 0) return {};
  const MutableByteSpan entries = BytesOf(colorTable).subspan(sizeof *head);
  return {reinterpret_cast<ColorSpec*>(entries.data()),
          std::min<size_t>(head->lastIndex + 1, entries.size() / sizeof(ColorSpec))};
}

Result<OwnedColorTable> NewColorTable(std::span<const RgbColor> colors) {
  KV_TRY_ASSIGN(OwnedHandle table, NewHandle(sizeof(ColorTableHead) + colors.size() * sizeof(ColorSpec)));
  RecordOf<ColorTableHead>(table) = {HostGetNewColorTableSeed(), 0, static_cast<int16_t>(colors.size() - 1)};
  uint16_t index = 0;
  for (ColorSpec& entry : ColorsOf(table)) {
    entry = {index, colors[index]};
    ++index;
  }
  return OwnedColorTable(table.release());
}

PlaneView<uint8_t> PixelsOf(const PixelMapRecord& map) {
  return {map.baseAddress, HostGetPixelMapRowBytes(map), map.bounds.width(), map.bounds.height()};
}

}  // namespace kv
