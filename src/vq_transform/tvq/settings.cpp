#include "vq_transform/tvq/settings.h"

namespace kv::tvq {
namespace {

constexpr size_t kSignatureOffset = 0, kMaskOffset = 12, kFastModeOffset = 588;

struct Field {
  size_t offset;
  uint32_t value;
};

// The encoder is built for these values, and for 0 in every other field.
constexpr Field kFixedFields[] = {
    {kSignatureOffset, kCodecType},
    {4, kVersion},
    {8, kSettingsRecordSize},
    {16, 50},                              // scene-change level
    {20, 1},                               // scene-change detection
    {28, 1},                               // every inter frame is a reference
    {292, 17},                             // the scale of the bit balance, as an index
    {304, 3},                              // unused
    {308, 50},                             // unused
    {312, 5},                              // unused
    {596, std::bit_cast<uint32_t>(5.0f)},  // seconds between refreshes, which are off
    {600, 100},                            // percent of a key frame's overrun that is deferred
};

}  // namespace

std::array<uint8_t, kSettingsRecordSize> StoreSettings(const TvqSettings& settings, uint32_t optionMask) {
  std::array<uint8_t, kSettingsRecordSize> record{};
  for (const auto [offset, value] : kFixedFields) StoreLittle<uint32_t>(&record[offset], value);
  StoreLittle<uint32_t>(&record[kMaskOffset], optionMask);
  StoreLittle<uint32_t>(&record[kFastModeOffset], settings.fastMode);
  return record;
}

Status ApplySettings(MutableByteSpan record, TvqSettings& settings) {
  if (record.empty()) {
    settings = {};
    return Status::Ok;
  }
  if (record.size() < kSettingsRecordSize || LoadLittle<FourCC>(&record[kSignatureOffset]) != kCodecType) {
    return Status::BadParameter;
  }
  // The record that the compressor hands out has no mask, and must be good to hand back.
  const auto storedMask = LoadLittle<uint32_t>(&record[kMaskOffset]);
  const uint32_t mask = storedMask == 0 ? kFastModeOption : storedMask;
  if (mask == kResetOption) return ApplySettings({}, settings);
  if ((mask & kResetOption) != 0 || (mask & kAllFieldOptions) == 0) return Status::BadParameter;
  if ((mask & kFastModeOption) == 0) return Status::Ok;

  const auto fastMode = LoadLittle<uint32_t>(&record[kFastModeOffset]);
  if (fastMode > 1) {
    StoreLittle<uint32_t>(&record[kMaskOffset], kFastModeOption);
    return Status::BadParameter;
  }
  settings.fastMode = fastMode == 1;
  return Status::Ok;
}

}  // namespace kv::tvq
