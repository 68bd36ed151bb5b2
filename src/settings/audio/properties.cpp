// The component's properties. One table serves information, get, set, the property list and the listeners.
#include <cstddef>
#include <span>

#include "host/framework.h"
#include "settings/audio/choice_lists.h"
#include "settings/audio/std_audio.h"

namespace kv {
namespace {

using Settings = AudioSettings;
using Layouts = AudioChoices<uint32_t>;

// No row of the table carries this class or the next. A request under either one passes with its
// id unchanged to the converter of that side.
constexpr FourCC kInputConverterClass = "inac"_4cc;
constexpr FourCC kOutputConverterClass = "otac"_4cc;
constexpr FourCC kMixerClasses[] = {"imix"_4cc, "omix"_4cc, "gmix"_4cc};  // of a mixer that is never opened

constexpr uint32_t kRead = kPropertyReadable;
constexpr uint32_t kHeard = kRead | kPropertyAllowsListeners;
constexpr uint32_t kSetting = kHeard | kPropertyWritable;
constexpr uint32_t kHandle = kPropertyReadWrite | kPropertyGivesNewReference;
constexpr uint32_t kObject = kRead | kPropertyGivesNewReference | kPropertyIsObject;
// Neither readable nor writable by itself. HeldByConverter adds those flags according to what the
// output converter says at the time.
constexpr uint32_t kHeldObject = kPropertyGivesNewReference | kPropertyIsObject | kPropertyAllowsListeners;

// One row of the table. Where a row has several sources for its value, make goes before read, and
// read before bytes; bytes then only tells whether there is a value and whether it changed. A row
// without bytes cannot be compared, so a change to it must be queued by whoever makes it.
struct Property {
  FourCC id;
  FourCC valueType;
  uint32_t flags;
  // The bytes of the value; for a reference, of what it is made of. There is no value while they are empty.
  ByteSpan (*bytes)(const Settings&) = nullptr;
  // SetValue calls this without a null test, so a row whose flags can come to hold
  // kPropertyWritable needs one.
  Status (*set)(Settings&, ByteSpan value) = nullptr;
  Result<void*> (*make)(const Settings&) = nullptr;  // a new reference
  // Where it is given, InfoOf asks it instead of testing bytes for emptiness.
  bool (*exists)(const Settings&) = nullptr;         // for a reference that is null at times
  FourCC propertyClass = kStdAudioClass;
  // A value that the output converter holds, read at each get. Listeners hear of it where the rules say.
  Result<Bytes> (*read)(const Settings&) = nullptr;
};

// Follows the member pointers from left to right: At<kOut, &AudioSide::format> gives
// settings.output.format. The span looks into the settings that were passed, so it must not
// outlive them or a change to them.
template <auto... Path>
ByteSpan At(const Settings& settings) {
  return MemoryOf((settings.*....*Path));
}

// Adapts a typed setter to raw bytes. The null test comes first, because a null value arrives with
// size 0 and would otherwise answer BufferTooSmall. With T = uint32_t, 3 bytes are too few, while
// 6 are not refused for their length.
template <class T, auto Set>
Status Whole(Settings& settings, ByteSpan value) {
  if (!value.data()) return Status::BadParameter;
  return value.size() < sizeof(T) ? Status::BufferTooSmall : Set(settings, *ValueIn<T>(value));
}

// For fields that nothing else here is derived from: no list is rebuilt and no converter is told.
template <auto Field, class T>
Status Keep(Settings& settings, T value) {
  settings.*Field = value;
  return Status::Ok;
}

// The element type comes from the field, so one template serves codes, tags and rate ranges.
// Rebuild brings the lists derived from the restriction up to date; the output itself is brought
// into line afterwards, when ChangeSettings calls ObeyRestrictions. The old list is already gone
// if Rebuild fails, which does no harm because setters work on a copy.
template <auto Field, auto Rebuild>
Status SetRestriction(Settings& settings, ByteSpan value) {
  auto& list = settings.*Field;
  list = ValuesIn<std::ranges::range_value_t<decltype(list)>>(value);
  return Rebuild(settings);
}

// The layout is fitted here too because ObeyRestrictions fits it only while the restriction is not
// empty. When a client clears the restriction, this is the call that refits the output.
Status RefitLayouts(Settings& settings) {
  KV_TRY(BuildAllowedLayoutLists(settings));
  return FitOutputLayout(settings);
}

Status ChooseOutputFormat(Settings& settings, const AudioStreamFormat& format) {
  // Once this is true, FollowInput leaves the output alone. Setting the format that is already
  // wanted does not count as a choice, and |= keeps an earlier choice. The comparison has to come
  // before SetOutputFormat, which changes what it compares with.
  settings.output.chosen |= format != settings.wantedOutput();
  return SetOutputFormat(settings, format);
}

Status SetExcludesVariable(Settings& settings, uint8_t excludes) {
  // Reduced to 0 or 1, so that setting 7 after 1 leaves the same byte and ChangedProperties
  // announces nothing.
  settings.excludesVariable = excludes != 0;
  return BuildAllowedFormatList(settings);
}

// What lies behind the end of the name does not count as a change.
Status SetExtendedProcs(Settings& settings, ByteSpan value) {
  // An empty value is allowed and resets the procs to their defaults; a value that is merely too
  // short is refused.
  if (!value.empty() && value.size() < sizeof(ExtendedProcs)) return Status::BufferTooSmall;
  ExtendedProcs procs = ValueIn<ExtendedProcs>(value).value_or(ExtendedProcs());
  // ChangedProperties compares raw bytes. Building the name anew from its view drops the leftovers
  // after its end, which would otherwise make two equal names look different.
  procs.customButtonName = PString31(procs.customButtonName.view());
  settings.extendedProcs = procs;
  return Status::Ok;
}

Status SetState(Settings& settings, Handle state) {
  return ReadAudioState(settings, BytesOf(state));
}

// Turns an owned object into a bare pointer. After release the caller of the property holds the
// reference and has to give it up; on failure only the status goes out.
template <class Reference>
Result<void*> HandOut(Result<Reference> made) {
  KV_TRY(made.status());
  return static_cast<void*>(made->release());
}

template <AudioSide Settings::*Side>
Result<void*> NewDescription(const Settings& settings) {
  return HandOut(DescriptionOf(settings.*Side));
}

template <AudioSide Settings::*Side>
Result<void*> NewLayoutName(const Settings& settings) {
  KV_TRY_ASSIGN(const std::string name, FormatPropertyText(kLayoutName, (settings.*Side).layout));
  return HandOut(NewStringObject(name));
}

// Gives one name for each value in the same order, so that an index into the names also serves for
// the list of values. If a name fails halfway, the array is still owned here and goes away with
// the return; it is released only once complete.
template <class NameOf>
Result<void*> NewNames(const std::vector<uint32_t>& values, NameOf nameOf) {
  KV_TRY_ASSIGN(OwnedObject array, NewArrayObject());
  for (uint32_t value : values) {
    KV_TRY_ASSIGN(const std::string name, nameOf(value));
    KV_TRY(AppendObject(array, NewStringObject(name)));
  }
  return static_cast<void*>(array.release());
}

template <auto List>
Result<void*> NewLayoutNames(const Settings& settings) {
  return NewNames(settings.layouts.*List, [&](uint32_t tag) {
    return FormatPropertyText(kLayoutName, LayoutOfEntry(settings, tag));
  });
}

Result<void*> NewFormatNames(const Settings& settings) {
  return NewNames(settings.formats, GetFormatName);
}

Result<void*> NewState(const Settings& settings) {
  return HandOut(NewHandleFrom(WriteAudioState(settings)));
}

Result<void*> NewCodecSettings(const Settings& settings) {
  return HandOut(ConverterSettings(settings.output.converter()));
}

Result<Bytes> ReadRateQuality(const Settings& settings) {
  KV_TRY_ASSIGN(const uint32_t quality,
                ConverterProperty<uint32_t>(settings.output.converter(), kConverterRateQuality));
  // The value is a local variable, so it has to be copied; a span of it would dangle after the
  // return.
  return CopyOf(MemoryOf(quality));
}

Result<Bytes> ReadHasOptionsDialog(const Settings& settings) {
  return CopyOf(MemoryOf(uint8_t{HasOptionsDialog(settings)}));
}

// Text has to be made from something even where there is no bit rate, hence the empty string. The
// row's exists function tests the same optional, and InfoOf then takes the readable flag away.
Result<void*> NewBitRateText(const Settings& settings) {
  return HandOut(NewStringObject(BitRateText(settings).value_or("")));
}

// Declared ahead because the table names this function and the function walks the table.
Result<void*> NewPropertyList(const Settings& settings);

// The id is a template argument, not a parameter, so that the lambda captures nothing and can
// become the plain function pointer that a row holds.
template <FourCC Id>
constexpr Property Text(bool (*exists)(const Settings&) = nullptr) {
  const auto make = [](const Settings& settings) {
    return HandOut(OutputText(settings, kSoundTextClass, Id));
  };
  return {Id, "kfst"_4cc, kObject, nullptr, nullptr, make, exists, kSoundTextClass};
}

constexpr auto kIn = &Settings::input;
constexpr auto kOut = &Settings::output;

// In the order of the property list, which leaves out the last.
// clang-format off
constexpr Property kProperties[] = {
    {"list"_4cc, "kfdt"_4cc, kObject, nullptr, nullptr, NewPropertyList, nullptr, "pnfo"_4cc},
    {kAudioOutputFormat, "asbd"_4cc, kSetting, At<kOut, &AudioSide::format>, Whole<AudioStreamFormat, ChooseOutputFormat>},
    {kAudioInputFormat, "asbd"_4cc, kSetting, At<kIn, &AudioSide::format>, Whole<AudioStreamFormat, SetInputFormat>},
    {kAudioSizeRestriction, "u32#"_4cc, kSetting, At<&Settings::sizeRestriction>, SetRestriction<&Settings::sizeRestriction, BuildAllowedSampleSizeLists>},
    {kAudioAvailableSizes, "u32#"_4cc, kHeard, At<&Settings::sizes, &AudioChoices<uint32_t>::available>},
    {kAudioUsableSizes, "u32#"_4cc, kHeard, At<&Settings::sizes, &AudioChoices<uint32_t>::usable>},
    {kPreferencesSetting, "long"_4cc, kSetting, At<&Settings::preferences>, Whole<uint32_t, Keep<&Settings::preferences, uint32_t>>},
    {kExtendedProcsSetting, "opaq"_4cc, kSetting, At<&Settings::extendedProcs>, SetExtendedProcs},
    {kAudioInputLayout, "aclo"_4cc, kSetting, At<kIn, &AudioSide::layout>, SetInputLayout},
    {kAudioOutputLayout, "aclo"_4cc, kSetting, At<kOut, &AudioSide::layout>, SetOutputLayout},
    {"icln"_4cc, "kfst"_4cc, kObject | kHeard, At<kIn, &AudioSide::layout>, nullptr, NewLayoutName<kIn>},
    {"clyn"_4cc, "kfst"_4cc, kObject | kHeard, At<kOut, &AudioSide::layout>, nullptr, NewLayoutName<kOut>},
    {kAudioLayoutRestriction, "alt#"_4cc, kSetting, At<&Settings::layoutRestriction>, SetRestriction<&Settings::layoutRestriction, RefitLayouts>},
    {kAudioAvailableLayouts, "alt#"_4cc, kHeard, At<&Settings::layouts, &Layouts::available>},
    {"vln#"_4cc, "kfar"_4cc, kObject, At<&Settings::layouts, &Layouts::available>, nullptr, NewLayoutNames<&Layouts::available>},
    {kAudioUsableLayouts, "alt#"_4cc, kHeard, At<&Settings::layouts, &Layouts::usable>},
    {"pln#"_4cc, "kfar"_4cc, kObject, At<&Settings::layouts, &Layouts::usable>, nullptr, NewLayoutNames<&Layouts::usable>},
    {kAudioState, "hndl"_4cc, kHandle, nullptr, Whole<Handle, SetState>, NewState},
    {kAudioAllowedFormats, "cod#"_4cc, kHeard, At<&Settings::formats>},
    {"cnm#"_4cc, "kfar"_4cc, kObject, At<&Settings::formats>, nullptr, NewFormatNames},
    {kAudioFormatRestriction, "cod#"_4cc, kSetting, At<&Settings::formatRestriction>, SetRestriction<&Settings::formatRestriction, BuildAllowedFormatList>},
    {kAudioInputCookie, "opaq"_4cc, kSetting, At<kIn, &AudioSide::cookie>, SetInputCookie},
    {kAudioOutputCookie, "opaq"_4cc, kSetting, At<kOut, &AudioSide::cookie>, SetOutputCookie},
    {kSheetSetting, "opaq"_4cc, kSetting, At<&Settings::sheet>, Whole<SheetRecord, Keep<&Settings::sheet, SheetRecord>>},
    {kAudioOutputDescription, "snds"_4cc, kHandle, nullptr, Whole<Handle, SetOutputDescription>, NewDescription<kOut>},
    {kAudioInputDescription, "snds"_4cc, kHandle, nullptr, Whole<Handle, SetInputDescription>, NewDescription<kIn>},
    {.id = kAudioHasOptions, .valueType = "bool"_4cc, .flags = kHeard, .read = ReadHasOptionsDialog},
    {kAudioExcludesVariable, "bool"_4cc, kSetting, At<&Settings::excludesVariable>, Whole<uint8_t, SetExcludesVariable>},
    {kAudioRateRestriction, "avr#"_4cc, kSetting, At<&Settings::rateRestriction>, SetRestriction<&Settings::rateRestriction, BuildAllowedRateLists>},
    {kAudioAvailableRates, "avr#"_4cc, kHeard, At<&Settings::rates, &AudioChoices<ValueRange>::available>},
    {kAudioUsableRates, "avr#"_4cc, kHeard, At<&Settings::rates, &AudioChoices<ValueRange>::usable>},
    {kAudioCodecSettings, "kfma"_4cc, kHeldObject, nullptr, Whole<FoundationObject, SetCodecSettings>, NewCodecSettings},
    {kAudioLinearRestriction, "ui64"_4cc, kSetting, At<&Settings::linearRestriction>, Whole<LinearRestriction, SetLinearRestriction>},
    {kAudioAutomaticRate, "bool"_4cc, kHeard, At<&Settings::automaticRate>},
    Text<kSoundLayoutText>([](const Settings& settings) { return !settings.output.layout.empty(); }),
    Text<kSoundFormatText>(),
    Text<kSoundRateText>(),
    Text<kSoundSummaryText>(),
    Text<kSoundSampleText>([](const Settings& settings) { return settings.isLinear(); }),
    {"bstr"_4cc, "kfst"_4cc, kObject, nullptr, nullptr, NewBitRateText,
     [](const Settings& settings) { return BitRateText(settings).has_value(); }, kSoundTextClass},
    {.id = kAudioRateQuality, .valueType = "ui32"_4cc, .flags = 0, .set = Whole<uint32_t, SetRateQuality>, .read = ReadRateQuality},
};
// clang-format on

const Property* FindAudioProperty(FourCC propertyClass, FourCC id) {
  // Class and id must both match. An id that the table knows is therefore not found under a
  // converter's class, and such a request goes on to the converter.
  const Property* found = std::ranges::find_if(kProperties, [&](const Property& property) {
    return property.propertyClass == propertyClass && property.id == id;
  });
  return found == std::end(kProperties) ? nullptr : found;
}

// Whether the output converter has the property, and whether it can be written now, are the converter's to
// say; so is the size of its value.
ComponentPropertyInfo HeldByConverter(ComponentPropertyInfo info, const Settings& settings,
                                      FourCC converterId) {
  uint32_t size = 0;
  bool writable = false;
  const AudioConverter converter = settings.output.converter();
  // A missing converter counts the same as one that lacks the property: size stays 0 and writable
  // stays false.
  const bool present =
      converter && HostGetAudioConverterPropertyInfo(converter, converterId, &size, &writable) == Status::Ok;
  if (converterId == kConverterSettings) {
    // Without the readable flag, a get ends as PropertyNotReadable, which StdAudioGetProperty
    // turns into a null reference for this one property.
    if (!present) return info;
    info.size = size;
    info.flags |= kRead | (writable ? kPropertyWritable : 0);
  } else {
    // The row for this property has no flags of its own, so all of them are decided here. What the
    // converter cannot do now is marked as possible later, because another output format may bring
    // a converter that can.
    info.size = present ? size : 0;
    info.flags |= present ? kRead : kPropertyReadableLater;
    info.flags |= writable ? kPropertyWritable : kPropertyWritableLater;
  }
  return info;
}

// Describes a property as it stands now, without making its object. A reference has the size of a
// pointer, whatever it refers to; a plain value has its present length, so a list of three
// uint32_t tells 12.
ComponentPropertyInfo InfoOf(const Property& property, const Settings& settings) {
  // What is read from the converter is a flag, unless the converter tells the size.
  const size_t size = property.make ? sizeof(void*) : property.bytes ? property.bytes(settings).size() : 1;
  ComponentPropertyInfo info{property.propertyClass, property.id, property.valueType,
                             static_cast<uint32_t>(size), property.flags};
  if (property.id == kAudioCodecSettings) return HeldByConverter(info, settings, kConverterSettings);
  if (property.id == kAudioRateQuality) return HeldByConverter(info, settings, kConverterRateQuality);
  if (property.exists) {
    // The size remains that of a pointer; only reading and writing are taken away.
    if (!property.exists(settings)) info.flags &= ~kPropertyReadWrite;
  } else if (property.bytes && property.bytes(settings).empty()) {
    info.size = 0;
    // The xor swaps readable for readable later. It relies on rows with bytes having the first
    // flag set and the second clear. For a row that also has make, such as the layout names, empty
    // bytes mean that there is nothing to name.
    info.flags ^= kPropertyReadable | kPropertyReadableLater;
  }
  return info;
}

Result<void*> NewPropertyList(const Settings& settings) {
  std::vector<ComponentPropertyInfo> rows;
  // The list describes itself too, as its own first row. That does not recurse, since InfoOf only
  // looks at whether make is set and does not call it.
  for (const Property& property : std::span(kProperties).first(std::size(kProperties) - 1))
    rows.push_back(InfoOf(property, settings));
  return HandOut(NewDataObject(MemoryOf(rows)));
}

// Every class but the input converter's leads to the output's converter, so callers must have
// ruled out foreign classes before.
AudioConverter ConverterOf(const Settings& settings, FourCC propertyClass) {
  return (propertyClass == kInputConverterClass ? settings.input : settings.output).converter();
}

// Those that were queued come first, in their order. A value that the settings hold is announced when it
// differs; one that the output converter holds, when it was queued.
std::vector<FourCC> ChangedProperties(const Settings& before, Settings& after) {
  // Queues whatever can be compared, so that side effects are found even where a setter queued
  // nothing for them.
  for (const Property& property : kProperties) {
    if (property.bytes) after.queueChange(property.id);
  }
  // Empties the queue as well, so that the settings about to be stored do not announce the same
  // ids again with the next change.
  std::vector<FourCC> ids = std::exchange(after.changeQueue, {});
  // Drops ids without a row in the standard class, those that allow no listeners, and those whose
  // bytes are the same before and after. An input format that was queued but ended up as it began
  // is thus not announced, whereas queued codec settings, which have no bytes, are.
  std::erase_if(ids, [&](FourCC id) {
    const Property* property = FindAudioProperty(kStdAudioClass, id);
    return !property || !(property->flags & kPropertyAllowsListeners) ||
           (property->bytes && std::ranges::equal(property->bytes(before), property->bytes(after)));
  });
  return ids;
}

Status GetValue(const Settings& settings, const ComponentPropertyInfo& info, uint32_t size, void* value,
                uint32_t& used) {
  const Property* property = FindAudioProperty(info.propertyClass, info.id);
  if (!property) {
    KV_TRY(HostGetAudioConverterProperty(ConverterOf(settings, info.propertyClass), info.id, &size, value));
  } else if (property->make) {
    // The new reference goes straight to AnswerProperty, which also fills in the size used, so
    // this branch returns by itself.
    KV_TRY_ASSIGN(void* const reference, property->make(settings));
    return AnswerProperty(reference, value, &used);
  } else if (property->read) {
    KV_TRY_ASSIGN(const Bytes bytes, property->read(settings));
    // The value is read again here, after its size was described. The bound keeps the copy within
    // the described size even if the converter now gives more.
    std::ranges::copy(ByteSpan(bytes).first(std::min<size_t>(bytes.size(), info.size)),
                      static_cast<uint8_t*>(value));
  } else {
    std::ranges::copy(property->bytes(settings), static_cast<uint8_t*>(value));
  }
  used = info.size;
  return Status::Ok;
}

Status SetValue(StdAudioGlobals& globals, FourCC propertyClass, FourCC id, ByteSpan value) {
  // A state that fails to be read still lets listeners hear of what it touched; any other failed
  // set is silent.
  const auto kind =
      propertyClass == kStdAudioClass && id == kAudioState ? ChangeKind::StoredRead : ChangeKind::Setting;
  return ChangeSettings(
      globals,
      [&](Settings& settings) {
        if (const Property* property = FindAudioProperty(propertyClass, id)) {
          // Queued before the setter runs, so that the property itself is announced ahead of what
          // the setter queues. If nothing changed in a value that the settings hold,
          // ChangedProperties drops it again.
          settings.queueChange(id);
          return property->set(settings, value);
        }
        if (propertyClass != kOutputConverterClass)
          return SetConverterProperty(ConverterOf(settings, propertyClass), id, value);
        // The converter's own answers are taken over at once, whatever the client has changed.
        const Bytes codecSettings = CodecSettingsOf(settings);
        KV_TRY(SetConverterProperty(settings.output.converter(), id, value));
        if (CodecSettingsOf(settings) != codecSettings) settings.queueChange(kAudioCodecSettings);
        return SyncWithOutputConverter(settings);
      },
      kind);
}

}  // namespace

// Every set goes through here. The change and the restrictions work on a copy, so a failure
// halfway leaves the stored settings as they were. With ChangeKind::StoredRead a failure still
// notifies listeners, although the copy is thrown away.
Status ChangeSettings(StdAudioGlobals& globals, const std::function<Status(AudioSettings&)>& change,
                      ChangeKind kind) {
  Settings changed = globals.settings;
  Status status = change(changed);
  if (status == Status::Ok) status = ObeyRestrictions(changed);
  if (status != Status::Ok && kind == ChangeKind::Setting) return status;
  // Has to come before the move below, as it compares the stored settings with the changed ones.
  const std::vector<FourCC> ids = ChangedProperties(globals.settings, changed);
  // Stored before anyone is notified, so that a listener who reads a property in its callback gets
  // the new value.
  if (status == Status::Ok) globals.settings = std::move(changed);
  for (FourCC id : ids) globals.listeners.notify(globals.self, kStdAudioClass, id);
  // A set can be stored and still answer an error: this is the reason why the output could not
  // follow the input. It is handed out once and reset, so the next set does not report it again.
  return status == Status::Ok ? std::exchange(globals.settings.unfollowed, Status::Ok) : status;
}

// The table comes first. Only ids that it lacks are judged by class: a mixer's class is known but
// has nothing to ask, a converter's class needs an open converter, and the rest do not exist.
Result<ComponentPropertyInfo> DescribeAudioProperty(const AudioSettings& settings, FourCC propertyClass,
                                                    FourCC id) {
  if (const Property* property = FindAudioProperty(propertyClass, id)) return InfoOf(*property, settings);
  if (Contains(kMixerClasses, propertyClass)) return Status::BadAudioConfiguration;
  if (propertyClass != kInputConverterClass && propertyClass != kOutputConverterClass)
    return Status::NoSuchProperty;
  const AudioConverter converter = ConverterOf(settings, propertyClass);
  if (!converter) return Status::BadAudioConfiguration;
  uint32_t size = 0;
  bool writable = false;
  KV_TRY(HostGetAudioConverterPropertyInfo(converter, id, &size, &writable));
  // The converter tells only size and writability, so the value is described as opaque bytes and
  // taken to be readable.
  return ComponentPropertyInfo{propertyClass, id, "opaq"_4cc, size, writable ? kPropertyReadWrite : kRead};
}

Status AnswerEarly(Status status) {
  // These go back to the caller as they are; other statuses pass through HostFilterErrorResult
  // first.
  constexpr Status kRefusals[] = {Status::RefusedInThisState, Status::PropertyReadOnly,
                                  Status::PropertyNotReadable, Status::BadAudioConfiguration};
  return Contains(kRefusals, status) ? status : HostFilterErrorResult(status);
}

Status StdAudioGetPropertyInfo(StdAudioGlobals& globals, FourCC propertyClass, FourCC id, FourCC* valueType,
                               uint32_t* size, uint32_t* flags) {
  const Result<ComponentPropertyInfo> info = DescribeAudioProperty(globals.settings, propertyClass, id);
  if (!info) return AnswerEarly(info.status());
  return HostFilterErrorResult(ReportPropertyInfo(*info, valueType, size, flags));
}

Status StdAudioGetProperty(StdAudioGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           void* value, uint32_t* sizeUsed) {
  // Cleared before the first check, so that a refused get reports 0 bytes and not what the
  // caller's variable held.
  if (sizeUsed) *sizeUsed = 0;
  if (!value) return HostFilterErrorResult(Status::BadParameter);
  const Result<ComponentPropertyInfo> info = DescribeAudioProperty(globals.settings, propertyClass, id);
  if (!info) return AnswerEarly(info.status());
  const Status check = CheckPropertyGet(*info, size, value);
  // Without settings the codec has an empty array, not a refusal.
  if (check == Status::PropertyNotReadable && info->propertyClass == kStdAudioClass &&
      id == kAudioCodecSettings) {
    return HostFilterErrorResult(AnswerProperty(nullptr, value, sizeUsed));
  }
  if (check != Status::Ok) return AnswerEarly(check);
  uint32_t used = 0;
  const Status status = GetValue(globals.settings, *info, size, value, used);
  if (sizeUsed) *sizeUsed = used;
  return HostFilterErrorResult(status);
}

Status StdAudioSetProperty(StdAudioGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           const void* value) {
  const Result<ComponentPropertyInfo> info = DescribeAudioProperty(globals.settings, propertyClass, id);
  if (!info) return AnswerEarly(info.status());
  if (const Status check = CheckPropertyWritable(*info); check != Status::Ok) return AnswerEarly(check);
  // A null value counts as empty, whatever size came with it. Null with size 8 clears a
  // restriction list, for example, while a property set through Whole answers BadParameter.
  return HostFilterErrorResult(
      SetValue(globals, propertyClass, id, {static_cast<const uint8_t*>(value), value ? size : 0}));
}

}  // namespace kv
