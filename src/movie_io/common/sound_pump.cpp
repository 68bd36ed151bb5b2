/*
 * Reads a sound source piece by piece, converts each piece and keeps the output until a writer
 * takes it. fillTo() repeats convertMore() until enough frames are buffered or the source ends. A
 * changed description first empties the old converter into the buffer and then opens a new one.
 * take() only moves a mark; the next conversion removes the bytes before it.
 */
#include "movie_io/common/sound_pump.h"

#include <algorithm>

#include "host/sound_description.h"
#include "host/wave_list.h"

namespace kv {
namespace {

constexpr WideLinearFormat kWideLinearFormats[] = {
    {"in24"_4cc, 24, false}, {"in32"_4cc, 32, false}, {"fl32"_4cc, 32, true}, {"fl64"_4cc, 64, true}};

}  // namespace

std::optional<WideLinearFormat> WideLinearFormatOf(FourCC format) {
  const auto* found = std::ranges::find(kWideLinearFormats, format, &WideLinearFormat::format);
  if (found == std::end(kWideLinearFormats)) return std::nullopt;
  return *found;
}

Result<SoundDataRecord> ConverterInputOf(Handle description) {
  const auto* sound = CheckedRecordOf<SoundFormatDescription>(description);
  if (!sound) return Status::BadSampleDescription;
  // Only versions 0 and 1 of the description are accepted.
  if (sound->version > 1) return Status::UnsupportedDescription;
  if (sound->channels <= 0 || sound->sampleRate == 0) return Status::WrongFormat;
  return SoundDataRecord{kSoundNotRealTime, sound->format, static_cast<uint16_t>(sound->channels),
                         static_cast<uint16_t>(sound->sampleSize), sound->sampleRate};
}

void OfferWaveList(SoundConverter converter, FourCC code, Handle list) {
  if (list) Ignore(HostSetSoundConverterInfo(converter, code, TerminatedWaveList(BytesOf(list)).data()));
}

uint32_t AboutOneSecondOf(const SoundDataRecord& input) {
  // The rate is 16.16 fixed point, so the shift leaves whole frames per second, counted at two
  // bytes a sample. Stereo at 44100 Hz gives (44100 * 2 + 2) * 2 = 176404 bytes.
  return ((input.sampleRate >> 16) * 2 + 2) * input.channels;
}

Result<SoundFrameBytes> GetSoundFrameBytes(const SoundDataRecord& format) {
  SoundCompressionInfo info;
  KV_TRY(
      HostGetCompressionInfo(kSoundFixedPackets, format.format, format.channels, format.sampleSize, &info));
  // Both numbers become divisors in SoundFrameBytes, so a zero has to be refused here.
  if (info.bytesPerFrame == 0 || info.samplesPerPacket == 0) return Status::WrongFormat;
  return SoundFrameBytes{info.bytesPerFrame, info.samplesPerPacket};
}

SoundPump::SoundPump(const ExportSourceRecord& source, const SoundDataRecord& wanted, Handle codecSettings,
                     FormatRule rule, std::optional<std::endian> wideOrder)
    : source_(source),
      output_(wanted),
      codecSettings_(codecSettings),
      rule_(rule),
      wideOrder_(wideOrder),
      position_(source.timeScale) {
  output_.flags = kSoundNotRealTime;
}

template <class Convert>
Status SoundPump::collect(Convert convert) {
  uint32_t packets = 0;
  uint32_t bytes = 0;
  KV_TRY(convert(converted_.data(), &packets, &bytes));
  // Only the bytes that the converter reports are kept; the scratch buffer stays at full size for
  // the next call.
  buffer_.insert(buffer_.end(), converted_.begin(), converted_.begin() + bytes);
  return Status::Ok;
}

Status SoundPump::convertMore() {
  // Bytes already taken are dropped only now, which is why a span from take() lasts until this
  // point. The mark returns to 0 together with them.
  buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(std::exchange(taken_, 0)));
  const Result<ExportDataRequest> piece = source_.request(time());
  if (piece.status() == Status::EndOfData) {
    ended_ = true;
    return endConversion();
  }
  KV_TRY(piece.status());
  if (description_.changed(*piece)) {
    // The old converter may still hold sound, which must enter the buffer ahead of anything from
    // the new one.
    KV_TRY(endConversion());
    KV_TRY(openConverter(piece->description));
  }

  for (ByteSpan rest = piece->bytes(); !rest.empty();) {
    // With a limit of 1000 bytes, a piece of 2500 goes in as 1000, 1000 and 500.
    const auto size = static_cast<uint32_t>(std::min<size_t>(rest.size(), inputLimit_));
    KV_TRY(collect(
        [&](auto... outputs) { return HostConvertSoundBuffer(converter_, rest.data(), size, outputs...); }));
    rest = rest.subspan(size);
  }
  // The position is in the source's time, so it advances by the input's frames and rate, not the
  // output's.
  position_.advance(piece->actualSampleCount, FixedToDouble(inputRate_));
  return Status::Ok;
}

Status SoundPump::fillTo(uint64_t frames) {
  while (!ended_ && bufferedFrames() < frames) KV_TRY(convertMore());
  return Status::Ok;
}

ByteSpan SoundPump::take(uint64_t frames) {
  // Rounds down to whole packets: with 64 frames in 34 bytes, a request for 100 frames gives 34
  // bytes and one for 63 gives none. A request beyond the buffer is cut to what it holds.
  const auto size = static_cast<size_t>(outputFrames_.bytesFor(std::min(frames, bufferedFrames())));
  const ByteSpan bytes = ByteSpan(buffer_).subspan(taken_, size);
  taken_ += bytes.size();
  return bytes;
}

Status SoundPump::openConverter(Handle description) {
  KV_TRY_ASSIGN(const SoundDataRecord input, ConverterInputOf(description));
  // A field filled with a value other than 0 is not replaced when a later description opens
  // another converter, so the first sound decides it.
  if (output_.format == 0) output_.format = input.format;
  if (output_.channels == 0) output_.channels = input.channels;
  if (output_.sampleSize == 0) output_.sampleSize = input.sampleSize;
  if (output_.sampleRate == 0) output_.sampleRate = input.sampleRate;
  if (rule_) KV_TRY(rule_(output_));

  KV_TRY(HostOpenSoundConverter(input, output_, converter_.out()));
  KV_TRY_ASSIGN(const OwnedHandle wave, SoundExtensionOf(description, kWaveExtension));
  OfferWaveList(converter_, kSoundInfoWaveList, wave);
  OfferWaveList(converter_, kSoundInfoCompressorWaveList, codecSettings_);
  // This goes in under the same code as the caller's settings, so it has to come after them to
  // prevail.
  if (wideOrder_ && WideLinearFormatOf(output_.format)) {
    Ignore(HostSetSoundConverterInfo(converter_, kSoundInfoCompressorWaveList,
                                     PcmWaveList(output_.format, *wideOrder_).data()));
  }

  uint32_t inputFrames = 0;
  uint32_t outputBytes = 0;
  KV_TRY(HostGetSoundConverterBufferSizes(converter_, converterInputSize_.value_or(AboutOneSecondOf(input)),
                                          &inputFrames, &inputLimit_, &outputBytes));
  // Each piece given to the converter holds whole frames, or whole packets of compressed sound.
  if (const Result<SoundFrameBytes> inputBytes = GetSoundFrameBytes(input)) {
    // With packets of 34 bytes, a limit of 1000 becomes 986. If the packet size cannot be found,
    // the limit stays as the converter gave it.
    inputLimit_ -= inputLimit_ % inputBytes->bytesPerPacket;
  }
  // A limit below one packet has been rounded to 0, with which the loop in convertMore() would
  // never get through its piece.
  if (inputLimit_ == 0) return Status::WrongFormat;
  converted_.resize(outputBytes);
  KV_TRY_ASSIGN(outputFrames_, GetSoundFrameBytes(output_));

  inputRate_ = input.sampleRate;
  return HostBeginSoundConversion(converter_);
}

Status SoundPump::endConversion() {
  // The local owner takes the converter, so it is given up on return even if the last output
  // fails, and a second call finds nothing to end.
  const OwnedSoundConverter converter = std::move(converter_);
  if (!converter) return Status::Ok;
  return collect([&](auto... outputs) { return HostEndSoundConversion(converter, outputs...); });
}

}  // namespace kv
