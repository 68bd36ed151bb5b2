// The settings in their two stored forms, which hold the same records: the flat state, whose records {u32
// size, u32 type, data} are little-endian and end at a zero size, and the big-endian 'audi' atom. Beside that
// atom lie the children that the legacy component knows, where they can tell the output.
#include <bit>
#include <map>

#include "base/atoms.h"
#include "base/byte_reader.h"
#include "base/numeric.h"
#include "settings/audio/choice_lists.h"
#include "settings/audio/cookies.h"
#include "settings/audio/std_audio.h"
#include "settings/records/record_set.h"
#include "settings/sound/std_sound.h"

namespace kv {
namespace {

constexpr FourCC kSoundAtom = "soun"_4cc;
constexpr FourCC kAudioAtom = "audi"_4cc;
constexpr FourCC kInputRateRecord = "aisr"_4cc;
constexpr FourCC kShowsAdvancedRecord = "uacs"_4cc;

// In native byte order.
using RecordList = std::vector<std::pair<FourCC, Bytes>>;
using Records = std::map<FourCC, Bytes>;

// The readers check leastSize before they use a record's bytes; 0 accepts any length, even an
// empty one. For a number it is also the width whose bytes are reversed between the two orders.
struct RecordKind {
  FourCC type;
  size_t leastSize;
  bool isNumber = false;
};
constexpr RecordKind kAudioRecords[] = {{kAudioOutputFormat, sizeof(AudioStreamFormat)},
                                        {kInputRateRecord, 8, true},
                                        {kAudioCodecSettings, 0},
                                        {kAudioOutputCookie, 0},
                                        {kAudioOutputLayout, 0},
                                        {kShowsAdvancedRecord, 1},
                                        {kAudioAutomaticRate, 1},
                                        {kAudioRateQuality, 4, true}};
constexpr RecordKind kLegacyRecords[] = {{kSoundFormatSetting, 4, true},  {kSampleRateSetting, 4, true},
                                         {kInputRateSetting, 4, true},    {kSampleSizeSetting, 2, true},
                                         {kChannelCountSetting, 2, true}, {kCodecSettingsSetting, 0}};

// Answers null for a type in neither table, which is how RecordsOfState passes over records that
// it doesn't know.
const RecordKind* FindKind(FourCC type) {
  for (std::span<const RecordKind> kinds : {std::span<const RecordKind>(kAudioRecords), {kLegacyRecords}}) {
    const auto found = std::ranges::find(kinds, type, &RecordKind::type);
    if (found != kinds.end()) return &*found;
  }
  return nullptr;
}

// Between the native order and that of atoms, either way.
Bytes Swapped(FourCC type, Bytes data) {
  // The type must be in one of the tables, since the result is used unchecked, and the data must
  // have its least size already.
  const RecordKind& kind = *FindKind(type);
  // On a little-endian machine a sample size of 16 is 10 00 in memory and becomes 00 10. Reversing
  // twice restores it, so the same call serves reading and writing.
  if (kind.isNumber) std::ranges::reverse(std::span(data).first(kind.leastSize));
  if (type == kAudioOutputLayout) HostSwapChannelLayoutToBigEndian(data.data(), data.size());
  if (type == kAudioOutputFormat)
    HostSwapStreamFormatToBigEndian(reinterpret_cast<AudioStreamFormat*>(data.data()));
  return data;
}

// Only a codec that converts the rate itself makes the input rate one of its settings.
bool StoresInputRate(const AudioSettings& settings) {
  // Whether the property can be read is the whole test; its value is not looked at.
  return static_cast<bool>(ConverterProperty<double>(settings.output.converter(), kConverterEncoderRate));
}

void Add(RecordList& records, FourCC type, const auto& value) {
  // An empty value leaves no record. DataOf answers an empty span for a missing one, so both read
  // back alike.
  if (!MemoryOf(value).empty()) records.emplace_back(type, CopyOf(MemoryOf(value)));
}

// Used for both stored forms and also by ReadAudioSettings, to tell whether stored records differ
// from the present ones. A record added here therefore takes part in that comparison too.
RecordList AudioRecordsOf(const AudioSettings& settings) {
  RecordList records;
  Add(records, kAudioOutputFormat, settings.output.format);
  if (StoresInputRate(settings)) Add(records, kInputRateRecord, settings.input.format.sampleRate);
  const Bytes codecSettings = CodecSettingsOf(settings);
  Add(records, kAudioCodecSettings, codecSettings);
  // The cookie is stored only in place of codec settings, so a state holds at most one of the two.
  if (codecSettings.empty()) Add(records, kAudioOutputCookie, settings.output.cookie);
  Add(records, kAudioOutputLayout, settings.output.layout);
  Add(records, kShowsAdvancedRecord, settings.showsAdvanced);
  Add(records, kAudioAutomaticRate, settings.automaticRate);
  if (const auto quality = RateQualityOf(settings)) Add(records, kAudioRateQuality, *quality);
  return records;
}

// Describes the output through its sound description and takes the legacy values from there. An
// empty list is a good answer, not a failure: WriteAudioAtoms then stores the 'audi' atom without
// legacy siblings.
Result<RecordList> LegacyRecordsOf(const AudioSettings& settings) {
  KV_TRY_ASSIGN(const OwnedHandle handle, DescriptionOf(settings.output));
  const auto description = RecordOf<SoundFormatDescription>(handle);
  RecordList records;
  if (description.version > 1) return records;
  Add(records, kSoundFormatSetting, description.format);
  Add(records, kSampleRateSetting, description.sampleRate);
  const double inputRate = settings.input.format.sampleRate;
  // The legacy record is a fixed-point number of 32 bits with 16 for the whole part, so an input
  // rate of 44100 can be stored but 96000 is left out. A rate equal to the output's is left out as
  // well.
  if (inputRate != settings.output.format.sampleRate && inputRate <= 65535 && StoresInputRate(settings)) {
    Add(records, kInputRateSetting, AddHalfAndTruncate<UnsignedFixed>(inputRate * kFixedOne));
  }
  Add(records, kSampleSizeSetting, description.sampleSize);
  Add(records, kChannelCountSetting, description.channels);
  KV_TRY_ASSIGN(const OwnedHandle wave, SoundExtensionOf(handle, kWaveExtension));
  Add(records, kCodecSettingsSetting, CopyOf(BytesOf(wave)));
  return records;
}

// Swaps copies, so the list stays in native order. The first failure ends the work, with the atoms
// added before it still in the parent.
Status AddAtoms(const AtomRef& parent, const RecordList& records) {
  for (const auto& [type, data] : records) KV_TRY(parent.addData(type, Swapped(type, data)));
  return Status::Ok;
}

// Looks up just the kinds asked for: a missing child is skipped, and other children, such as the
// version atom, are ignored. One child that is too short refuses the whole container.
Result<Records> RecordsOfAtoms(const AtomRef& parent, std::span<const RecordKind> kinds) {
  Records records;
  for (const RecordKind& kind : kinds) {
    const std::optional<AtomRef> atom = parent.child(kind.type);
    if (!atom) continue;
    // Must come before Swapped, which reverses leastSize bytes without looking at how many there
    // are.
    if (atom->data().size() < kind.leastSize) return Status::BadParameter;
    records[kind.type] = Swapped(kind.type, atom->data());
  }
  return records;
}

// Accepts audio and legacy records alike, in any order. If a type comes twice, the later record
// replaces the earlier.
Result<Records> RecordsOfState(ByteSpan state) {
  Records records;
  AtomWalker walker(state, std::endian::little);
  while (const std::optional<FlatAtom> record = walker.next()) {
    const RecordKind* kind = FindKind(record->type);
    if (kind && record->payload.size() < kind->leastSize) return Status::BadParameter;
    if (kind) records[record->type] = CopyOf(record->payload);
  }
  // The walk must have stopped at the zero size that WriteAudioState puts last. A state cut off
  // before it gives no value here, which differs from 0 and is refused.
  if (ValueIn<uint32_t>(walker.rest()) != 0u) return Status::BadParameter;
  return records;
}

// The span points into the records, so it holds only as long as they live and stay unchanged.
ByteSpan DataOf(const Records& records, FourCC type) {
  const auto found = records.find(type);
  return found == records.end() ? ByteSpan() : found->second;
}

template <class T>
std::optional<T> ValueOf(const Records& records, FourCC type) {
  return ValueIn<T>(DataOf(records, type));
}

// What the records ask for, gathered before the settings are touched. A sample rate of 0 in the
// format stands for the automatic rate.
struct StoredSettings {
  AudioStreamFormat format;
  std::optional<double> inputRate;
  WaveExtensionContents codec;
  Bytes layout;
};

// Lays the legacy values over what Interpret took from the audio records; a missing record leaves
// the value that is there.
Status ReadLegacyRecords(const AudioSettings& settings, const Records& records, StoredSettings& stored) {
  AudioStreamFormat& format = stored.format;
  // The size comes before the code, because mapping the code may fix a size of its own and the
  // test for 8-bit "raw " below needs the final one.
  format.bitsPerChannel = ValueOf<uint16_t>(records, kSampleSizeSetting).value_or(format.bitsPerChannel);
  if (const auto code = ValueOf<FourCC>(records, kSoundFormatSetting)) {
    MapLegacySoundType(*code, format);
    if (!Contains(settings.formats, format.format)) return Status::WrongFormat;
    // With "raw " and a size of 8 the samples are unsigned; at 16 bits the flag stays as the
    // mapping left it.
    if (*code == "raw "_4cc && format.bitsPerChannel == 8) format.formatFlags &= ~kPcmIsSignedInteger;
  }
  format.channelsPerFrame =
      ValueOf<uint16_t>(records, kChannelCountSetting).value_or(format.channelsPerFrame);
  if (const auto rate = ValueOf<UnsignedFixed>(records, kSampleRateSetting))
    format.sampleRate = FixedToDouble(*rate);
  if (const auto rate = ValueOf<UnsignedFixed>(records, kInputRateSetting))
    stored.inputRate = FixedToDouble(*rate);
  // Replaces the cookie and the quality together, so a cookie from an audio record does not
  // survive beside this one.
  if (records.contains(kCodecSettingsSetting))
    stored.codec = ReadWaveExtension(DataOf(records, kCodecSettingsSetting));
  // One channel gets the mono layout and two get stereo. Above two, the layout stays what the
  // audio records gave, which may be empty.
  if (format.channelsPerFrame <= 2)
    stored.layout = LayoutWithTag(format.channelsPerFrame == 1 ? kMonoLayoutTag : kStereoLayoutTag);
  // Last, because the host completes the format from the fields set above.
  return HostCompleteStreamFormat(&format);
}

// Changes nothing in the settings, so a refusal here costs nothing. Once a single legacy record is
// present, the automatic rate record is not consulted.
Result<StoredSettings> Interpret(const AudioSettings& settings, const Records& records) {
  StoredSettings stored;
  stored.format = ValueOf<AudioStreamFormat>(records, kAudioOutputFormat).value_or(settings.output.format);
  stored.inputRate = ValueOf<double>(records, kInputRateRecord);
  stored.codec.cookie = CopyOf(DataOf(records, kAudioOutputCookie));
  stored.layout = CopyOf(DataOf(records, kAudioOutputLayout));
  if (std::ranges::any_of(kLegacyRecords,
                          [&](const RecordKind& kind) { return records.contains(kind.type); })) {
    KV_TRY(ReadLegacyRecords(settings, records, stored));
  } else if (ValueOf<uint8_t>(records, kAudioAutomaticRate) == 1) {
    stored.format.sampleRate = 0;
  }
  if (IsLegacyCookieFormat(CookieTest::Strict, stored.codec.cookie, stored.format)) stored.codec = {};
  return stored;
}

// Does nothing for empty data, or for linear output that has no rate quality. Otherwise the bytes
// are turned back into an object before they are set.
Status TakeCodecSettings(AudioSettings& settings, ByteSpan stored) {
  if (stored.empty() || (settings.isLinear() && !RateQualityOf(settings))) return Status::Ok;
  KV_TRY_ASSIGN(const OwnedObject data, NewDataObject(stored));
  const OwnedObject array(HostCreateObjectFromData(DefaultAllocator(), data));
  return SetCodecSettings(settings, array);
}

Status ReadAudioSettings(AudioSettings& settings, const Records& records) {
  AudioSide& output = settings.output;
  // Set before the comparison, so that reading settings equal to the present ones still counts as
  // a choice of output.
  output.chosen = true;
  const RecordList current = AudioRecordsOf(settings);
  // Equal records end the read here, before the output is derived again. A legacy record makes the
  // two differ, since the present list holds none.
  if (records == Records(current.begin(), current.end())) return Status::Ok;

  KV_TRY_ASSIGN(const StoredSettings stored, Interpret(settings, records));
  settings.showsAdvanced =
      ValueOf<uint8_t>(records, kShowsAdvancedRecord).value_or(settings.showsAdvanced) != 0;
  // A stored input rate fills in for an input that nobody has chosen; a chosen input keeps its
  // own. A rate of 0 counts as none.
  if (!settings.input.chosen && stored.inputRate.value_or(0) != 0) {
    settings.take(settings.input.format.sampleRate, *stored.inputRate, kAudioInputFormat);
  }
  TakeOutputFormat(settings, stored.format);
  // Compared before the cookie is taken, as afterwards the two could no longer tell a change.
  const bool changesCookie = stored.codec.cookie != output.cookie;
  settings.takeOutputCookie(stored.codec.cookie);
  if (changesCookie) TraceOutputCookie(settings, "Set Settings");
  settings.take(output.layout, stored.layout, kAudioOutputLayout);
  // With an automatic rate record of 1, Interpret has set the rate to 0 and this becomes true; a
  // stored 48000 makes it false.
  settings.take(settings.automaticRate, stored.format.sampleRate == 0, kAudioAutomaticRate);
  KV_TRY(RederiveOutput(settings));

  const auto quality = ValueOf<uint32_t>(records, kAudioRateQuality);
  if (quality && RateQualityOf(settings)) KV_TRY(SetRateQuality(settings, *quality));
  // A codec's settings are for the format that they were stored with.
  if (output.format.channelsPerFrame != stored.format.channelsPerFrame ||
      settings.wantedOutput().sampleRate != stored.format.sampleRate) {
    // Still a success. If six channels were stored but the output ended with two, the format is
    // kept as derived and the codec's settings are passed over.
    return Status::Ok;
  }
  if (stored.codec.quality)
    Ignore(SetConverterProperty(output.converter(), kConverterCodecQuality, MemoryOf(*stored.codec.quality)));
  return TakeCodecSettings(settings, DataOf(records, kAudioCodecSettings));
}

// Without a format of its own, the container is for the output's.
bool HasRequiredLegacyRecords(const AudioSettings& settings, const Records& records) {
  // A copy, because the mapping writes into the format that it is given.
  AudioStreamFormat format = settings.output.format;
  const auto code = ValueOf<FourCC>(records, kSoundFormatSetting);
  const bool fixesSize = code && MapLegacySoundType(*code, format);
  const bool needsSize = !fixesSize && format.format == kLinearPcmFormat;
  // Channels and rate are required in every case. The sample size is required only for linear PCM
  // whose code does not fix it, or which has no code.
  return records.contains(kChannelCountSetting) && records.contains(kSampleRateSetting) &&
         (!needsSize || records.contains(kSampleSizeSetting));
}

}  // namespace

Bytes WriteAudioState(const AudioSettings& settings) {
  ByteBuilder state;
  for (const auto& [type, data] : AudioRecordsOf(settings)) {
    // The size counts the record's own head of two 32-bit fields, so a flag of one byte is written
    // with size 9.
    state.little<uint32_t>(static_cast<uint32_t>(kAtomHeadSize + data.size()))
        .little<FourCC>(type)
        .bytes(data);
  }
  return state.little<uint32_t>(0).take();
}

Result<OwnedAtomContainer> WriteAudioAtoms(const AudioSettings& settings) {
  // Made before the container, so that a failure here leaves nothing half built.
  KV_TRY_ASSIGN(const RecordList legacy, LegacyRecordsOf(settings));
  KV_TRY_ASSIGN(OwnedAtomContainer container, NewAtomContainer());
  KV_TRY_ASSIGN(const AtomRef sound, AtomRef(container).addChild(kSoundAtom));
  KV_TRY_ASSIGN(const AtomRef audio, sound.addChild(kAudioAtom));
  KV_TRY(AddAtoms(audio, AudioRecordsOf(settings)));
  KV_TRY(AddSettingsVersionAtom(audio, kStdAudioVersion));
  KV_TRY(AddAtoms(sound, legacy));
  // The version tells what lies beside it: the legacy component's when there are legacy records,
  // otherwise this component's own.
  KV_TRY(AddSettingsVersionAtom(sound, legacy.empty() ? kStdAudioVersion : kStdSoundVersion));
  return container;
}

Status ReadAudioState(AudioSettings& settings, ByteSpan state) {
  KV_TRY_ASSIGN(const Records records, RecordsOfState(state));
  return ReadAudioSettings(settings, records);
}

Status ReadAudioAtoms(AudioSettings& settings, AtomContainer container) {
  if (!container) return Status::BadParameter;
  const std::optional<AtomRef> sound = AtomRef(container).child(kSoundAtom);
  if (!sound) return Status::BadAtomContainer;
  const std::optional<AtomRef> audio = sound->child(kAudioAtom);
  // Where an 'audi' atom exists, the legacy children beside it are not read, even if that atom
  // proves incomplete.
  KV_TRY_ASSIGN(const Records records,
                audio ? RecordsOfAtoms(*audio, kAudioRecords) : RecordsOfAtoms(*sound, kLegacyRecords));
  if (!(audio ? records.contains(kAudioOutputFormat) : HasRequiredLegacyRecords(settings, records)))
    return Status::AtomNotFound;
  return ReadAudioSettings(settings, records);
}

}  // namespace kv
