/*
 * Edits a copy of the sound settings in step with an open compressor: each choice is told to the
 * compressor, then its settings list and output rate are read back, since it may alter both. Two
 * rates are tracked, the one selected and the one that comes out. realiseCompressor has to run
 * before there is a compressor to ask, and most queries have a fallback for when none could be
 * opened. The component's description and input rate are written back in commit.
 */
#include "settings/sound/working_sound.h"

#include <algorithm>

#include "base/byte_reader.h"
#include "host/resources.h"
#include "host/sound.h"
#include "host/wave_list.h"

namespace kv {
namespace {

constexpr UnsignedFixed kLowestRate = 1000u << 16;

// The value starts zeroed and the status is dropped, so a read that fails without writing gives 0
// or a null handle.
template <class T>
T CommittedValue(StdSoundGlobals& globals, FourCC type) {
  T value{};
  Ignore(StdSoundGetInfo(globals, type, &value));
  return value;
}

// The traits are the big-endian 32-bit word at bytes 4 to 7 of the compressor's public resource 1.
uint32_t TraitsOf(ComponentInstance compressor) {
  OwnedHandle resource;
  Ignore(HostGetComponentPublicResource(compressor, kSoundCodecInfoResource, 1, resource.out()));
  ByteReader info(BytesOf(resource));
  info.skip(4);
  return info.big<uint32_t>();
}

// A list without the format atom names no format and gives false.
bool NamesFormat(ByteSpan settings, FourCC format) {
  const std::optional<ByteSpan> atom = FindFlatAtom(settings, kWaveFormatAtom);
  return atom && ByteReader(*atom).big<FourCC>() == format;
}

}  // namespace

// selectedRate_ falls back on rate_, so rate_ must stay declared before it: members are
// initialised in the order of declaration.
WorkingSound::WorkingSound(StdSoundGlobals& globals)
    : sampleSize(CommittedValue<int16_t>(globals, kSampleSizeSetting)),
      channels(CommittedValue<int16_t>(globals, kChannelCountSetting)),
      globals_(globals),
      format_(CommittedValue<FourCC>(globals, kSoundFormatSetting)),
      rate_(CommittedValue<UnsignedFixed>(globals, kSampleRateSetting)),
      selectedRate_(globals.inputRate != 0 ? globals.inputRate : rate_),
      settings_(CommittedValue<Handle>(globals, kCodecSettingsSetting)) {}

void WorkingSound::tellSettings() const {
  if (!settings_) return;
  Ignore(SoundComponentSetInfo(compressor_, nullptr, kSoundInfoCompressorWaveList,
                               TerminatedWaveList(BytesOf(settings_)).data()));
}

void WorkingSound::tellInput() const {
  const auto channelCount = static_cast<uint32_t>(channels);
  Ignore(SoundComponentSetInfo(compressor_, nullptr, kSoundInfoInputRate, &selectedRate_));
  Ignore(SoundComponentSetInfo(compressor_, nullptr, kSoundInfoInputChannels, &channelCount));
}

OwnedHandle WorkingSound::askSettings() const {
  OwnedHandle settings;
  Ignore(SoundComponentGetInfo(compressor_, nullptr, kSoundInfoCompressorWaveList, settings.out()));
  return settings;
}

void WorkingSound::askOutputRate() {
  UnsignedFixed rate = 0;
  // traits_ is 0 while no compressor is open, so this never asks a null instance. A rate of 0
  // counts as no answer and leaves rate_ alone.
  if (traits_ & kSoundChangesRate)
    Ignore(SoundComponentGetInfo(compressor_, nullptr, kSoundInfoOutputRate, &rate));
  if (rate != 0) rate_ = rate;
}

void WorkingSound::askRateList() {
  SoundRateList list;
  if (!(traits_ & kSoundHasRateList) ||
      SoundComponentGetInfo(compressor_, nullptr, kSoundInfoRateList, &list) != Status::Ok)
    return;
  // Takes over the returned handle, so it is freed on every way out.
  const OwnedHandle owned(list.rates);
  std::vector<UnsignedFixed> rates;
  // Stops at the stated count or the end of the bytes, whichever comes first: a count of 5 over 12
  // bytes gives 3 rates.
  for (ByteReader in(BytesOf(owned));
       std::ssize(rates) < list.count && in.remaining() >= sizeof(UnsignedFixed);)
    rates.push_back(in.little<UnsignedFixed>());
  if (rates.empty()) return;
  // A selected rate that is not offered moves to the first one that is: 44100 against a list of
  // 8000 and 16000 becomes 8000.
  if (std::ranges::count(rates, selectedRate_) == 0) rate_ = selectedRate_ = rates.front();
  rateList_ = std::move(rates);
}

void WorkingSound::realiseCompressor(FourCC format) {
  // Compares and stores in one step, so opening the same format again keeps its settings.
  if (format != std::exchange(format_, format)) settings_.reset();
  // Reset before the open, so that a failed open leaves nothing of the previous compressor behind.
  rate_ = selectedRate_;
  rateList_.reset();
  traits_ = 0;
  if (HostOpenDefaultComponentWithError(kSoundCompressorType, format, compressor_.out()) != Status::Ok)
    return;

  if (globals_.allowVariableBitRate)
    Ignore(SoundComponentSetInfo(compressor_, nullptr, kSoundInfoVariableBitRate,
                                 reinterpret_cast<const void*>(1)));
  traits_ = TraitsOf(compressor_);
  // Must precede tellInput, because it can change the selected rate that is sent there.
  askRateList();
  tellSettings();
  tellInput();
  settings_ = askSettings();
  askOutputRate();
}

bool WorkingSound::selectRate(UnsignedFixed rate) {
  // With a list the rate must be in it; without one, 1000 Hz in 16.16 form is the lowest accepted.
  if (rateList_ ? std::ranges::count(*rateList_, rate) == 0 : rate < kLowestRate) return false;
  rate_ = selectedRate_ = rate;
  if (compressor_) tellInput();
  askOutputRate();
  return true;
}

std::optional<int16_t> WorkingSound::requiredSampleSize() const {
  if (IsLinearSoundFormat(format_)) return std::nullopt;
  SoundCompressionInfo info;
  if (!compressor_ ||
      SoundComponentGetInfo(compressor_, nullptr, kSoundInfoCompression, &info) != Status::Ok) {
    Ignore(HostGetCompressionInfo(kSoundFixedPackets, format_, 1, 8, &info));
  }
  return info.bytesPerSample == 1 ? 8 : 16;
}

bool WorkingSound::allowsStereo() const {
  return !compressor_ || (DescribeComponent(compressor_).flags & kSoundTakesStereo);
}

bool WorkingSound::hasOptions() const {
  uint16_t answer = 0;
  return compressor_ &&
         SoundComponentGetInfo(compressor_, nullptr, kSoundInfoOptionsDialog, &answer) == Status::Ok &&
         answer != 0;
}

void WorkingSound::runOptionsDialog() {
  if (!compressor_) return;
  tellInput();
  // When the dialog call returns an error, the settings and output rate stay as they were.
  if (SoundComponentSetInfo(compressor_, nullptr, kSoundInfoOptionsDialog, nullptr) != Status::Ok) return;
  settings_ = askSettings();
  askOutputRate();
}

Status WorkingSound::commit() {
  if (!compressor_ || !NamesFormat(BytesOf(settings_), format_)) settings_.reset();
  if (compressor_) {
    tellSettings();
    tellInput();
    // An empty answer keeps the settings that were just sent.
    if (OwnedHandle current = askSettings()) settings_ = std::move(current);
  }
  // The one step that can fail comes first, so an error leaves the format, rates, sample size and
  // channels uncommitted. The record reference is taken afterwards, as growing a handle can move
  // its data.
  KV_TRY(SetSoundExtension(globals_.description, kWaveExtension, settings_));
  auto& description = RecordOf<SoundFormatDescription>(globals_.description);
  description.format = format_;
  description.sampleRate = rate_;
  description.sampleSize = sampleSize;
  description.channels = channels;
  globals_.inputRate = selectedRate_;
  return Status::Ok;
}

}  // namespace kv
