// The image settings as a 'vide' atom. It names no component, so that it holds on any machine.
#include <algorithm>

#include "settings/image/std_compression.h"
#include "settings/records/record_set.h"

namespace kv {
namespace {

using Globals = StdCompressionGlobals;

constexpr FourCC kVideoSettingsAtom = "vide"_4cc;

RecordSet::Types StoredTypes() {
  return RecordSet::TypesOf({RecordGroup::Image, RecordGroup::Motion, RecordGroup::Instance});
}

Status EnsureSettings(Globals& globals) {
  if (!LacksSettings(globals.target, globals.motionMode)) return Status::Ok;
  return MakeDefaultSettings(globals, {}, globals.motionMode);
}

// A limit is so many bytes in so many seconds, but its atom holds bytes per second.
template <class Scale>
void ScaleHardLimits(RecordSet& records, Scale scale) {
  std::optional<HardDataRateLimits> hard = records.get(kHardLimitsSetting);
  if (!hard) return;
  for (HardDataRateLimits::Limit& limit : hard->limits) {
    const double bytes = limit.seconds > 0 && limit.bytes != 0 ? scale(limit.bytes, limit.seconds) : 0;
    limit.bytes = static_cast<uint32_t>(std::min<double>(bytes, UINT32_MAX));
  }
  records.set(kHardLimitsSetting, *hard);
}

Status AddColorTableAtom(const Globals& globals, const AtomRef& parent) {
  KV_TRY_ASSIGN(const OwnedHandle table, GetSetting(globals.target, kColorTableSetting));
  if (table && !SwapSettingsRecord(BytesOf(table), kColorTableSetting, std::endian::big)) {
    return Status::BadParameter;
  }
  return parent.addData(kColorTableSetting, BytesOf(table));
}

Status AddCodecSettingsAtom(const Globals& globals, const AtomRef& parent) {
  KV_TRY_ASSIGN(const OwnedHandle settings, CodecSettingsOf(globals.target));
  return settings ? parent.addData(kCodecSettingsSetting, BytesOf(settings)) : Status::Ok;
}

// Containers from before the version atom are in the byte order of whoever wrote them. The records have been
// read as big-endian, and the first value that makes sense in one order only tells whether that was right.
bool WereBigEndian(const RecordSet& records) {
  // A quality fits in 16 bits.
  const auto wasBigEndian = [](uint32_t quality) { return (SwapBytes(quality) >> 16) != 0; };
  const SpatialSettings spatial = records.get(kSpatialSetting).value_or(SpatialSettings{});
  if (spatial.spatialQuality != 0) return wasBigEndian(spatial.spatialQuality);
  if (FindCompressor(SwapBytes(spatial.codecType), 0)) return false;
  if (FindCompressor(spatial.codecType, 0)) return true;
  if (spatial.depth != 0) return (spatial.depth & 0xFF) != 0;

  const TemporalSettings temporal = records.get(kTemporalSetting).value_or(TemporalSettings{});
  const DataRateSettings rate = records.get(kDataRateSetting).value_or(DataRateSettings{});
  for (const uint32_t quality : {temporal.temporalQuality, rate.minSpatialQuality, rate.minTemporalQuality}) {
    if (quality != 0) return wasBigEndian(quality);
  }
  return false;
}

void ChooseCodec(RecordSet& records) {
  std::optional<SpatialSettings> spatial = records.get(kSpatialSetting);
  if (!spatial) return records.remove(kCodecManufacturerSetting);
  const FourCC maker = records.get(kCodecManufacturerSetting).value_or(0);
  if (maker != 0 || !spatial->codec) spatial->codec = FindCompressor(spatial->codecType, maker);
  if (!IsCompressorOf(spatial->codec, spatial->codecType)) spatial->codec = {};
  records.set(kSpatialSetting, *spatial);
}

Result<RecordSet> ReadRecords(const AtomRef& parent) {
  KV_TRY_ASSIGN(RecordSet records, RecordSet::OfAtoms(parent, StoredTypes()));
  if (!parent.child(kSettingsVersionAtom) && !WereBigEndian(records)) {
    records.swap(kSpatialSetting);
    for (const RecordType& record : RecordTypesOf(RecordGroup::Motion)) records.swap(record.type);
  }
  ChooseCodec(records);
  ScaleHardLimits(records, [](double bytesPerSecond, double seconds) { return bytesPerSecond * seconds; });
  if (!records.get(kFrameReorderingSetting)) records.set(kFrameReorderingSetting, 0);
  if (!records.get(kMultiPassSetting)) records.set(kMultiPassSetting, {});
  return records;
}

// No handle for an atom without a single colour.
Result<OwnedHandle> ReadColorTable(const AtomRef& atom) {
  std::vector<uint8_t> table = atom.data();
  if (table.size() < sizeof(ColorTableHead) + sizeof(ColorSpec)) return OwnedHandle();
  if (!SwapSettingsRecord(table, kColorTableSetting, std::endian::native)) return Status::BadParameter;
  return NewHandleFrom(table);
}

}  // namespace

Status GetImageSettingsAtoms(Globals& globals, AtomContainer* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  KV_TRY(EnsureSettings(globals));

  RecordSet records = RecordSet::OfComponent(globals.target, StoredTypes());
  SpatialSettings spatial = records.get(kSpatialSetting).value_or(SpatialSettings{});
  const bool namesCodec = static_cast<bool>(spatial.codec);
  spatial.codec = {};
  records.set(kSpatialSetting, spatial);
  ScaleHardLimits(records, [](double bytes, double seconds) { return bytes / seconds; });

  KV_TRY_ASSIGN(OwnedAtomContainer container, NewAtomContainer());
  KV_TRY_ASSIGN(const AtomRef parent, AtomRef(container).addChild(kVideoSettingsAtom));
  KV_TRY(records.addAtomsTo(parent));
  KV_TRY(AddColorTableAtom(globals, parent));
  if (namesCodec) KV_TRY(AddCodecSettingsAtom(globals, parent));
  KV_TRY(AddSettingsVersionAtom(parent, kStdCompressionVersion));
  *result = container.release();
  return Status::Ok;
}

Status SetImageSettingsFromAtoms(Globals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  KV_TRY(EnsureSettings(globals));
  const std::optional<AtomRef> parent = AtomRef(container).child(kVideoSettingsAtom);
  if (!parent) return Status::Ok;

  // Whatever can be refused comes before the first change.
  KV_TRY_ASSIGN(const RecordSet records, ReadRecords(*parent));
  const std::optional<AtomRef> colors = parent->child(kColorTableSetting);
  OwnedHandle table;
  if (colors) {
    KV_TRY_ASSIGN(table, ReadColorTable(*colors));
  }

  // The maker comes before the codec that it names, and new records join the list in this order.
  KV_TRY(records.applyTo(globals.target, kCodecManufacturerSetting));
  if (colors) KV_TRY(SetSetting(globals.target, kColorTableSetting, table));
  if (const std::optional<AtomRef> atom = parent->child(kCodecSettingsSetting)) {
    KV_TRY_ASSIGN(const OwnedHandle settings, atom->dataAsHandle());
    KV_TRY(SetSetting(globals.target, kCodecSettingsSetting, settings));
  }
  return Status::Ok;
}

}  // namespace kv
