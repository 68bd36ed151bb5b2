/*
 * Locates the first DIF sequence of a DV stream in a file and derives the stream's format, length,
 * sound and recording date from the packs near its start. ProbeStream reads the file's head twice,
 * the second time from the start it found, so that pack offsets count from the frame's first byte.
 * CalibrateCadence comes after it, for a stream with sound, and reads further frames to learn
 * where in the cadence the first one stands. Packs that are missing leave the defaults of
 * ProbedStream in place.
 */
#include "movie_io/dv_stream/stream_probe.h"

#include <algorithm>
#include <optional>

#include "host/dates.h"

namespace kv::dv {
namespace {

// Holds a whole 525-line frame of 120000 bytes but not a 625-line one of 144000, so the packs of
// late sequences may lie beyond the head.
constexpr size_t kSearchBytes = 128 * 1024;
constexpr uint64_t kMostCalibrationFrames = 48;

using Pack = std::array<uint8_t, kPackBytes>;

Result<std::vector<uint8_t>> ReadHead(const InputFile& file, uint64_t offset) {
  // Without this, an offset past the end would make the subtraction below wrap round.
  if (offset >= file.size()) return Status::EndOfData;
  return file.read(offset, static_cast<size_t>(std::min<uint64_t>(kSearchBytes, file.size() - offset)));
}

// Tries each byte position, so the stream need not be aligned. Seven blocks in a row must have the
// expected section types in the top three bits of their first bytes, which makes a chance match
// unlikely.
std::optional<size_t> FindFirstDifSequence(ByteSpan data) {
  using enum DifSection;
  constexpr DifSection kLeadingBlocks[] = {Header, Subcode, Subcode, Vaux, Vaux, Vaux, Audio};
  for (size_t at = 0; at + std::size(kLeadingBlocks) * kDifBlockBytes <= data.size(); ++at) {
    // Only sequence 0 begins a frame; a match on a later one would put the start in the middle of
    // a frame.
    bool matches = data[at + 1] >> 4 == 0;  // the sequence's number
    for (size_t block = 0; matches && block < std::size(kLeadingBlocks); ++block)
      matches = static_cast<DifSection>(data[at + block * kDifBlockBytes] >> 5) == kLeadingBlocks[block];
    if (matches) return at;
  }
  return std::nullopt;
}

// From the first sequence that has it.
const uint8_t* FindPack(ByteSpan frame, uint8_t type, size_t (*offsetIn)(size_t sequence)) {
  for (size_t sequence = 0; sequence < kSequences525; ++sequence) {
    const size_t at = offsetIn(sequence);
    if (at + kPackBytes <= frame.size() && frame[at] == type) return &frame[at];
  }
  return nullptr;
}

StreamFormat ReadVideoFormat(ByteSpan frame) {
  constexpr uint8_t kHeader625Flag = 0x80, kSource625Flag = 0x20, kSignalTypeMask = 0x1F, kSignal422 = 4;
  StreamFormat stream;
  const uint8_t* source = FindPack(frame, kVideoSourcePack, VideoSourcePackOffset);
  // The source pack decides when there is one, and the flag in the first header block only stands
  // in for it.
  stream.ntsc = !(source ? source[3] & kSource625Flag : frame[3] & kHeader625Flag);
  // All four ids must say professional; a mixture stays Consumer. Only a source pack can then tell
  // Pro50, so without one the format is Pro.
  if (std::ranges::all_of(frame.subspan(kApplicationIdOffset, kApplicationIdCount),
                          [](uint8_t id) { return (id & kApplicationIdMask) == 1; })) {
    stream.format = source && (source[3] & kSignalTypeMask) == kSignal422 ? DvFormat::Pro50 : DvFormat::Pro;
  }
  if (const uint8_t* control = FindPack(frame, kVideoSourceControlPack, VideoControlPackOffset)) {
    stream.wide = (control[2] & kDisplayMask) == kWideDisplay;
    stream.progressive = !(control[3] & kInterlacedFlag);
  }
  return stream;
}

// Needs the video format first, because the cadence depends on the standard. Without a pack or
// with an unknown rate code, the rate stays null and the cadence empty.
void ReadAudioFormat(ByteSpan frame, ProbedStream& stream) {
  const uint8_t* source = FindPack(frame, kAudioSourcePack, AudioSourcePackOffset);
  if (!source) return;
  // The code sits in bits 3 to 5: a byte of 0x08 gives 1, which is 44100.
  const AudioRate* rate = std::ranges::find(kAudioRates, source[4] >> 3 & 7, &AudioRate::code);
  if (rate == std::end(kAudioRates)) return;
  stream.audioRate = rate;
  stream.format.lockedAudio = !(source[1] & kUnlockedFlag);
  stream.cadence = Cadence::Of(*rate, stream.format.ntsc, true);
}

// 0 for a frame without an audio source pack.
Result<uint32_t> ReadSampleCount(const InputFile& file, const ProbedStream& stream, uint64_t frame) {
  // A pack holds only the excess over the rate's fewest samples: at 48000 in 525 lines, 20 stands
  // for 1580 + 20 = 1600.
  const size_t frameBytes = stream.format.frameBytes();
  KV_TRY_ASSIGN(const std::vector<uint8_t> data, file.read(stream.start + frame * frameBytes, frameBytes));
  const uint8_t* pack = FindPack(data, kAudioSourcePack, AudioSourcePackOffset);
  return pack ? stream.audioRate->fewestSamples(stream.format.ntsc) + (pack[1] & kSampleCountMask) : 0u;
}

}  // namespace

// The stream must have sound, as an empty cadence would make the length a zero divisor.
Status CalibrateCadence(const InputFile& file, ProbedStream& stream) {
  std::vector<uint32_t>& counts = stream.cadence.counts;
  const size_t length = counts.size();
  std::vector<uint32_t> seen;
  while (seen.size() < std::min(stream.frameCount, kMostCalibrationFrames)) {
    KV_TRY_ASSIGN(const uint32_t count, ReadSampleCount(file, stream, seen.size()));
    seen.push_back(count);
    // Compares the latest counts with the whole list, so a match means that the next frame starts
    // the list anew.
    if (seen.size() >= length && std::ranges::equal(std::span(seen).last(length), counts)) {
      // Counts back from the match to the first frame. With a list of 5 matched after 7 frames,
      // frame 2 began the list, so frame 0 stands at 5 - 2 = 3. The outer remainder turns 5 into
      // 0.
      stream.cadence.index = (length - seen.size() % length) % length;
      return Status::Ok;
    }
  }
  // Too few frames to match the list, so the counts read take its place. A 0, from a frame without
  // a pack, keeps the list's own count.
  if (seen.size() < length) {
    counts.resize(seen.size());
    for (size_t i = 0; i < seen.size(); ++i) counts[i] = seen[i] != 0 ? seen[i] : counts[i];
  }
  return Status::Ok;
}

namespace {

// The last one among the first sequence's subcode and VAUX blocks.
const uint8_t* FindLastPack(ByteSpan frame, uint8_t type) {
  const uint8_t* found = nullptr;
  // Each hit replaces the one before, and VAUX is searched second, so a VAUX pack wins over a
  // subcode one. With 15 slots, i = 17 is block 1, slot 2.
  const auto search = [&](DifSection section, size_t blocks, size_t slots) {
    for (size_t i = 0; i < blocks * slots; ++i) {
      const uint8_t* pack =
          &frame[DifBlockOffset(0, section, i / slots) + kDifIdBytes + i % slots * kPackBytes];
      if (pack[0] == type) found = pack;
    }
  };
  search(DifSection::Subcode, kSubcodeBlocksPerSequence, 10);
  search(DifSection::Vaux, kVauxBlocksPerSequence, 15);
  return found;
}

// One decimal digit in each half byte: 0x59 gives 59. An unknown 0xFF gives 165, and even masked
// to 0x3F it gives 45, too high for a day or an hour.
int16_t FromDecimal(int digits) {
  return static_cast<int16_t>(10 * (digits >> 4) + (digits & 0xF));
}

// A field that is not known has all its bits set, and so is out of range.
bool ReadDate(const uint8_t* pack, DateTimeRecord& when) {
  if (!pack) return false;
  const int16_t year = FromDecimal(pack[4]), month = FromDecimal(pack[3] & 0x1F),
                day = FromDecimal(pack[2] & 0x3F);
  if (year > 99 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  // Two-digit years turn at 90: 89 is 2089 and 90 is 1990.
  when = {static_cast<int16_t>(year + (year < 90 ? 2000 : 1900)), month, day};
  return true;
}

bool ReadTime(const uint8_t* pack, DateTimeRecord& when) {
  if (!pack) return false;
  const int16_t hour = FromDecimal(pack[4] & 0x3F), minute = FromDecimal(pack[3] & 0x7F),
                second = FromDecimal(pack[2] & 0x7F);
  if (hour > 23 || minute > 59 || second > 59) return false;
  when = {when.year, when.month, when.day, hour, minute, second};
  return true;
}

void ReadRecordingDate(ByteSpan frame, ProbedStream& stream) {
  // The date must be read first, because ReadDate assigns the whole record and would wipe out a
  // time already there, whereas ReadTime carries the date over.
  stream.hasRecordingDate = ReadDate(FindLastPack(frame, kRecordingDatePack), stream.recorded);
  stream.hasRecordingTime = ReadTime(FindLastPack(frame, kRecordingTimePack), stream.recorded);
}

}  // namespace

Result<ProbedStream> ProbeStream(const InputFile& file, uint64_t offset, uint64_t limit) {
  KV_TRY_ASSIGN(std::vector<uint8_t> head, ReadHead(file, offset));
  const std::optional<size_t> lead = FindFirstDifSequence(head);
  if (!lead) return Status::EndOfData;
  ProbedStream stream{.start = offset + *lead};
  KV_TRY_ASSIGN(head, ReadHead(file, stream.start));
  const uint64_t end = limit != 0 ? std::min(limit, file.size()) : file.size();
  if (end <= stream.start) return Status::EndOfData;
  // Not even the smaller kind of frame fits, so no format is read and everything left counts as
  // cut.
  if (end < stream.start + kFrameBytes525) {
    stream.cutBytes = end - stream.start;
    return stream;
  }

  stream.format = ReadVideoFormat(head);
  // For example, 300000 bytes of 144000-byte frames give 2 whole frames and 12000 cut bytes.
  stream.frameCount = (end - stream.start) / stream.format.frameBytes();
  stream.cutBytes = (end - stream.start) % stream.format.frameBytes();
  // Still possible when the bytes suffice for a 525-line frame but not for the format found. Past
  // this point the first sequence is present in full, which FindLastPack relies on, as it checks
  // no bounds.
  if (stream.frameCount == 0) return stream;
  ReadRecordingDate(head, stream);
  ReadAudioFormat(head, stream);
  return stream;
}

PString RecordingDateText(const ProbedStream& stream) {
  int64_t seconds = 0;
  HostConvertDateToSeconds(stream.recorded, &seconds);
  PString text, time;
  if (stream.hasRecordingDate) HostDateToPString(seconds, kLongDateTimeForm, &text);
  if (stream.hasRecordingTime) HostTimeToPString(seconds, kLongDateTimeForm, &time);
  // The space goes in only between two parts, so a date or a time alone has no stray blank.
  if (stream.hasRecordingDate && stream.hasRecordingTime) text.append(" ");
  text.append(time.view());
  return text;
}

}  // namespace kv::dv
