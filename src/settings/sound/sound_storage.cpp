// The legacy sound settings in their two stored forms: the flat state, whose records {u32 size, u32 type,
// data} are native and end at a zero size, and the big-endian 'soun' atom.
#include <algorithm>

#include "base/atoms.h"
#include "base/byte_reader.h"
#include "host/wave_list.h"
#include "settings/records/record_set.h"
#include "settings/sound/std_sound.h"

namespace kv {
namespace {

using Globals = StdSoundGlobals;

constexpr FourCC kSoundSettingsAtom = "soun"_4cc;

constexpr FourCC kFormatsWithoutSettings[] = {0,          "NONE"_4cc, "raw "_4cc, "twos"_4cc, "sowt"_4cc,
                                              "ima4"_4cc, "VOX3"_4cc, "VOX6"_4cc, "ulaw"_4cc, "alaw"_4cc};

RecordSet::Types SoundTypes() {
  return RecordSet::TypesOf({RecordGroup::Sound});
}

// The input rate is stored only where it says something.
RecordSet RecordsToStore(const Globals& globals) {
  RecordSet records = RecordSet::OfComponent(globals.self, SoundTypes());
  const std::optional<UnsignedFixed> inputRate = records.get(kInputRateSetting);
  if (inputRate == 0u || inputRate == records.get(kSampleRateSetting)) records.remove(kInputRateSetting);
  return records;
}

template <class Value>
void WriteRecord(ByteBuilder& state, const RecordSet& records, Setting<Value> setting) {
  if (const std::optional<Value> value = records.get(setting)) {
    // The size counts the head of 8 bytes too, so a four-byte rate is written with size 12.
    state.little<uint32_t>(kAtomHeadSize + sizeof(Value))
        .little<FourCC>(setting)
        .template little<Value>(*value);
  }
}

// Only the types that a state is written with: others would make procedures and handles of stored bytes.
Result<std::vector<FlatAtom>> ReadState(ByteSpan state) {
  std::vector<FlatAtom> records;
  AtomWalker walker(state, std::endian::native);
  while (const std::optional<FlatAtom> record = walker.next()) {
    const RecordType* known = FindRecordType(record->type);
    // Types outside the sound group are skipped without an error, apart from the codec settings,
    // which are let through by name.
    if (!known || (known->group != RecordGroup::Sound && record->type != kCodecSettingsSetting)) continue;
    // Set-info gets just a pointer, so a short payload would be read past its end; a longer one is
    // accepted.
    if (record->payload.size() < known->size()) return Status::BadParameter;
    records.push_back(*record);
  }
  // The walk stops at the terminator or at a record that does not fit. A size of 8 or more here
  // means the second, and the whole state is refused.
  if (ByteReader(walker.rest()).little<uint32_t>() >= kAtomHeadSize)
    return Status::BadParameter;  // cut short
  return records;
}

// A value that is refused leaves its setting as it was.
template <class Value>
bool TrySet(const Globals& globals, const RecordSet& records, Setting<Value> setting) {
  const std::optional<Value> value = records.get(setting);
  return value && SetSetting(globals.self, setting, *value) == Status::Ok;
}

}  // namespace

// Writes the plain settings first and the codec settings last, if there are any; a zero size
// closes the list.
Result<OwnedHandle> GetSoundState(Globals& globals) {
  const RecordSet records = RecordsToStore(globals);
  ByteBuilder state;
  WriteRecord(state, records, kSampleRateSetting);
  WriteRecord(state, records, kInputRateSetting);
  WriteRecord(state, records, kSampleSizeSetting);
  WriteRecord(state, records, kChannelCountSetting);
  WriteRecord(state, records, kSoundFormatSetting);

  KV_TRY_ASSIGN(const OwnedHandle codecSettings, GetSetting(globals.self, kCodecSettingsSetting));
  if (codecSettings) {
    const ByteSpan bytes = BytesOf(codecSettings);
    state.little<uint32_t>(static_cast<uint32_t>(kAtomHeadSize + bytes.size()));
    state.little<FourCC>(kCodecSettingsSetting).bytes(bytes);
  }
  return NewHandleFrom(state.little<uint32_t>(0).written());
}

// A null state resets the description and drops the type list, which a real state leaves in place.
// Values are applied in stored order, with the codec settings held back until it is known whether
// the format was taken.
Status SetSoundState(Globals& globals, Handle state) {
  if (!state) {
    globals.allowedTypes.reset();
    return ResetSoundDescription(globals);
  }
  // The records still point into the state while new handles are allocated below, which could move
  // an unlocked block.
  const HandleLock lock(state);
  // Parsed in full before the reset, so a damaged state leaves the present settings alone.
  KV_TRY_ASSIGN(const std::vector<FlatAtom> records, ReadState(BytesOf(state)));
  KV_TRY(ResetSoundDescription(globals));

  bool formatRefused = false;
  OwnedHandle codecSettings;
  for (const auto& [type, data] : records) {
    if (type == kCodecSettingsSetting) {
      KV_TRY_ASSIGN(codecSettings, NewHandleFrom(data));
    } else if (StdCompressionSetInfo(globals.self, type, data.data()) != Status::Ok) {
      // Another refused value is just skipped, but a refused format also discards the codec
      // settings that came with it.
      formatRefused |= type == kSoundFormatSetting;
    }
  }
  return codecSettings && !formatRefused ? SetSetting(globals.self, kCodecSettingsSetting, codecSettings)
                                         : Status::Ok;
}

// The container is owned here until the end, so an early return frees it and the caller keeps the
// null stored first.
Status StdSoundGetSettingsAtoms(Globals& globals, AtomContainer* result) {
  if (!result) return Status::BadParameter;
  *result = nullptr;
  KV_TRY_ASSIGN(OwnedAtomContainer container, NewAtomContainer());
  KV_TRY_ASSIGN(const AtomRef parent, AtomRef(container).addChild(kSoundSettingsAtom));
  KV_TRY(RecordsToStore(globals).addAtomsTo(parent));
  KV_TRY_ASSIGN(const OwnedHandle codecSettings, GetSetting(globals.self, kCodecSettingsSetting));
  if (codecSettings) KV_TRY(parent.addData(kCodecSettingsSetting, BytesOf(codecSettings)));
  KV_TRY(AddSettingsVersionAtom(parent, kStdSoundVersion));
  *result = container.release();
  return Status::Ok;
}

// A container without the soun atom changes nothing and succeeds. Otherwise each setting is tried
// by itself, and stored codec settings are used just when the format was taken and they agree with
// it.
Status StdSoundSetSettingsFromAtoms(Globals& globals, AtomContainer container) {
  if (!container) return Status::BadParameter;
  const std::optional<AtomRef> parent = AtomRef(container).child(kSoundSettingsAtom);
  if (!parent) return Status::Ok;
  KV_TRY_ASSIGN(const RecordSet records, RecordSet::OfAtoms(*parent, SoundTypes()));

  const bool formatTaken = TrySet(globals, records, kSoundFormatSetting);
  TrySet(globals, records, kSampleRateSetting);
  TrySet(globals, records, kInputRateSetting);
  TrySet(globals, records, kSampleSizeSetting);
  TrySet(globals, records, kChannelCountSetting);

  const std::optional<AtomRef> atom = parent->child(kCodecSettingsSetting);
  // Returns before the call at the end, which would clear the present codec settings.
  if (!atom) return Status::Ok;
  KV_TRY_ASSIGN(OwnedHandle codecSettings, atom->dataAsHandle());
  // formatTaken implies that the format record exists, so the dereference after it is valid.
  if (!formatTaken ||
      StdSoundCodecSettingsMismatch(*records.get(kSoundFormatSetting), BytesOf(codecSettings))) {
    codecSettings.reset();
  }
  return SetSetting(globals.self, kCodecSettingsSetting, codecSettings);
}

// Compares the format named inside the settings with the given one. Settings that name none count
// as a match, except for the formats that take no settings.
bool StdSoundCodecSettingsMismatch(FourCC format, ByteSpan settings) {
  if (std::ranges::count(kFormatsWithoutSettings, format) != 0) return true;
  for (AtomWalker walker(settings); const std::optional<FlatAtom> atom = walker.next();) {
    // In a whole list something follows the format, if only the terminator.
    if (atom->type == kWaveFormatAtom && atom->payload.size() == sizeof(FourCC) && !walker.rest().empty()) {
      return LoadBig<FourCC>(atom->payload.data()) != format;
    }
  }
  return false;
}

}  // namespace kv
