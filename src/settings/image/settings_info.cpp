// Get-info and set-info of the image component.
#include <algorithm>

#include "settings/image/channel_settings.h"
#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"
#include "settings/records/record_types.h"
#include "settings/records/setting_values.h"

namespace kv {
namespace {

using Globals = StdCompressionGlobals;

// Null unless this instance keeps the type in its list.
const RecordType* FindListedType(const Globals& globals, FourCC type) {
  // Video records count only in an instance of the standard video subtype; image and motion
  // records count in each.
  const RecordType* known = FindRecordType(type);
  if (!known) return nullptr;
  const bool isListed = known->group == RecordGroup::Image || known->group == RecordGroup::Motion ||
                        (known->group == RecordGroup::Video && globals.targetSubtype == kStdVideoSubtype);
  return isListed ? known : nullptr;
}

// A null value only asks whether the record exists, which LacksSettings relies on. Otherwise the
// caller's buffer must hold the whole record, as no size is passed.
Status GetListed(const Globals& globals, FourCC type, void* value) {
  const auto* record = FindListedType(globals, type) ? globals.settingsList.find(type) : nullptr;
  if (!record) return Status::ExtensionNotFound;
  if (value) std::ranges::copy(record->data, static_cast<uint8_t*>(value));
  return Status::Ok;
}

// The number of bytes read from value is the size of the known type, so the caller must supply at
// least that many.
Status SetListed(Globals& globals, FourCC type, const void* value) {
  const RecordType* known = FindListedType(globals, type);
  if (!known) return Status::ExtensionNotFound;
  if (!value) return Status::BadParameter;
  globals.settingsList.set(type, {static_cast<const uint8_t*>(value), known->size()});
  globals.settingsChanged = true;
  // Comes after the list is updated, so the channel is told of a setting that is already in place.
  PassSettingToChannel(globals, type);
  return Status::Ok;
}

Result<OwnedHandle> CopyCodecSettings(const Globals& globals) {
  const CompressionSettingsRecord* record = globals.settingsList.find(kCodecSettingsSetting);
  if (!record) return Status::ExtensionNotFound;
  return NewHandleFrom(record->data);
}

// The old record goes first, so a null handle simply clears the settings. Their length varies,
// which is why they do not pass through SetListed with its fixed sizes.
Status SetCodecSettings(Globals& globals, Handle settings) {
  globals.settingsList.remove(kCodecSettingsSetting);
  if (settings) globals.settingsList.set(kCodecSettingsSetting, BytesOf(settings));
  globals.settingsChanged = true;
  return Status::Ok;
}

// A stored identifier may since have come to mean another component, or none.
Status FindCodecAgain(ComponentInstance settings) {
  SpatialSettings spatial = SettingOr(settings, kSpatialSetting);
  const FourCC maker = SettingOr(settings, kCodecManufacturerSetting);
  // An empty codec stays empty. One that no longer fits its type and maker is looked up again, and
  // becomes empty if none is found.
  if (!spatial.codec || IsCompressorOf(spatial.codec, spatial.codecType, maker)) return Status::Ok;
  spatial.codec = FindCompressorOfMaker(spatial.codecType, maker);
  return SetSetting(settings, kSpatialSetting, spatial);
}

// Replaces the whole list at once. A state that cannot be read returns before anything is marked
// as changed. The codec is checked only after the new list is in place, and the channel gets one
// notice for the state instead of one for each record.
Status SetState(Globals& globals, Handle state) {
  KV_TRY_ASSIGN(globals.settingsList, CompressionSettingsList::FromState(BytesOf(state)));
  globals.settingsChanged = true;
  KV_TRY(FindCodecAgain(globals.target));
  PassSettingToChannel(globals, kSettingsState);
  return Status::Ok;
}

// The motion bit is split off into motionMode and never stays in preferences. Setting preferences
// without that bit therefore turns motion mode off.
Status SetPreferences(Globals& globals, const void* value) {
  KV_TRY(CopyIn(value, globals.preferences));
  globals.motionMode = globals.preferences & kPreferMotion;
  globals.preferences &= ~kPreferMotion;
  return Status::Ok;
}

// The default is asked for in place of the record, or in place of its procedure.
Status SetProgress(Globals& globals, const void* value) {
  // The default is a special pointer value, not a real record. Turning it into a procedure lets
  // both ways of asking end in the same comparison below.
  const auto hostsOwn = FromWord<CodecProgressProc>(ToWord<const void*>(kDefaultProgress));
  // A null value clears the procedure, so no progress is reported to the client and the default is
  // not used either.
  globals.progress =
      value == kDefaultProgress ? CodecProgress{{hostsOwn}} : ValueOrZero<CodecProgress>(value);
  globals.usesDefaultProgress = globals.progress.proc == hostsOwn;
  return Status::Ok;
}

}  // namespace

// Handles are given out as duplicates, so the caller can change or dispose of its own without
// touching the globals. Types without a case of their own are looked up in the settings list.
Status GetImageInfo(Globals& globals, FourCC type, void* value) {
  switch (type) {
    case kCodecSettingsSetting:
      return HandOut(CopyCodecSettings(globals), value);
    case kSettingsState:
      return HandOut(NewHandleFrom(globals.settingsList.state()), value);
    case kColorTableSetting:
      return HandOut(DuplicateHandle(globals.colorTable), value);
    case kCodecTypeListSetting:
      return HandOut(DuplicateHandle(globals.codecTypeList), value);
    case kCompressionFlagsSetting:
      return CopyOut(globals.compressionFlags, value);
    case kPreferencesSetting:
      return CopyOut(globals.preferences & ~kPreferMotion, value);
    case kProgressSetting:
      return CopyOut(globals.progress, value);
    case kExtendedProcsSetting:
      return CopyOut(globals.extendedProcs, value);
    case kDialogPositionSetting:
      return CopyOut(globals.dialogPosition, value);
    case kSheetSetting:
      return CopyOut(globals.sheetRecord, value);
    case kSequenceSetting:
      // Null while no sequence runs.
      return CopyOut(globals.sequence ? globals.sequence->hostSequence() : nullptr, value);
    default:
      return GetListed(globals, type, value);
  }
}

Status SetImageInfo(Globals& globals, FourCC type, const void* value) {
  switch (type) {
    case kCodecSettingsSetting:
      return SetCodecSettings(globals, ValueOrZero<Handle>(value));
    case kSettingsState:
      // Here value is the handle itself, whereas the codec settings above come as a pointer to a
      // handle.
      return SetState(globals, static_cast<Handle>(const_cast<void*>(value)));
    case kColorTableSetting:
      return KeepCopy(value, globals.colorTable);
    case kCodecTypeListSetting:
      return KeepCopy(value, globals.codecTypeList);
    case kCompressionFlagsSetting:
      return CopyIn(value, globals.compressionFlags);
    case kPreferencesSetting:
      return SetPreferences(globals, value);
    case kProgressSetting:
      return SetProgress(globals, value);
    case kExtendedProcsSetting:
      // A null value resets the procedures to zero.
      globals.extendedProcs = ValueOrZero<ExtendedProcs>(value);
      return Status::Ok;
    case kDialogPositionSetting:
      return CopyIn(value, globals.dialogPosition);
    case kSheetSetting:
      return CopyIn(value, globals.sheetRecord);
    case kSequenceSetting:
      // The running sequence can be read but not set.
      return Status::BadParameter;
    default:
      return SetListed(globals, type, value);
  }
}

bool LacksSettings(ComponentInstance instance, bool motion) {
  // Asks through the component call, so the given instance answers for itself. Only
  // ExtensionNotFound counts as lacking; any other error is taken as present.
  const auto lacks = [instance](FourCC type) {
    return StdCompressionGetInfo(instance, type, nullptr) == Status::ExtensionNotFound;
  };
  // The temporal record matters only for motion.
  return lacks(kSpatialSetting) || (motion && lacks(kTemporalSetting));
}

}  // namespace kv
