/*
 * Lays the settings out as a little-endian record of fixed size that starts as zeros, so a byte
 * that no store reaches stays zero, and the stores may come in any order while they do not
 * overlap.
 */
#include "vq_transform/tmc/settings.h"

#include "base/byte_order.h"

namespace kv::tmc {

std::array<uint8_t, kSettingsRecordSize> StoreSettings(const TmcSettings& settings) {
  std::array<uint8_t, kSettingsRecordSize> record{};
  // Flags and enumerations widen to four bytes here, so `true` at offset 4 gives 01 00 00 00.
  const auto storeWord = [&record](size_t offset, auto value) {
    StoreLittle<uint32_t>(&record[offset], static_cast<uint32_t>(value));
  };
  storeWord(0, kSettingsRecordSize);
  storeWord(4, settings.sliceMode);
  storeWord(8, settings.slicePayloadLimit);
  storeWord(12, settings.holdMode);
  storeWord(16, settings.fixedQuantizer);
  storeWord(20, settings.fixedQuality);
  storeWord(24, settings.frameSkipping);
  storeWord(28, settings.codingMode);
  storeWord(32, settings.sceneCutTest);
  storeWord(36, settings.sceneCutPercent);
  storeWord(40, settings.headerFlag);
  storeWord(304, settings.intraRefresh);
  StoreLittle<float>(&record[308], settings.refreshSeconds);

  // The defaults of features that this compressor does not offer, masking by a key colour among them.
  storeWord(316, 1);
  StoreLittle<double>(&record[332], 40);
  record[638] = 255;
  storeWord(640, 1);
  record[650] = 10;
  record[654] = 50;
  storeWord(656, 3);
  return record;
}

}  // namespace kv::tmc
