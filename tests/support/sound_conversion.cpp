/*
 * Feeds sound through the host's converter, and stands in as the source of a sound component under
 * test. A conversion is opened, given its optional format lists, begun, fed piece by piece and
 * ended, and every step's output is appended to one result. The link registers its own entry point
 * as a component and passes its address as that component's storage, so the host's calls come back
 * to the queue of records. Each request for data moves one index forward through that queue.
 */
#include "support/sound_conversion.h"

#include <algorithm>

#include "host/wave_list.h"
#include "standin/controls.h"
#include "support/must.h"

namespace kv::test {

SoundDataRecord SoundFormat(FourCC format, uint16_t channels, uint32_t rateHz) {
  const bool bytes = format == "raw "_4cc || format == "VOX3"_4cc || format == "VOX6"_4cc;
  // The rate is 16.16 fixed point: 44100 becomes 44100 * 65536 = 2890137600, which still fits 32
  // bits. Rates must stay below 65536 Hz.
  return {.format = format,
          .channels = channels,
          .sampleSize = static_cast<uint16_t>(bytes ? 8 : 16),
          .sampleRate = rateHz << 16};
}

Result<OwnedSoundConverter> SoundConversion::open() const {
  OwnedSoundConverter converter;
  KV_TRY(HostOpenSoundConverter(from, to, converter.out()));
  // The lists go in between opening and beginning, so that the converter has them when it sets
  // itself up. An empty list is not sent.
  if (!fromList.empty()) KV_TRY(HostSetSoundConverterInfo(converter, kSoundInfoWaveList, fromList.data()));
  if (!toList.empty()) {
    KV_TRY(HostSetSoundConverterInfo(converter, kSoundInfoCompressorWaveList, toList.data()));
  }
  KV_TRY(HostBeginSoundConversion(converter));
  return converter;
}

Result<Bytes> SoundConversion::run(ByteSpan sound) const {
  KV_TRY_ASSIGN(const OwnedSoundConverter converter, open());
  uint32_t limit = 0;
  uint32_t size = 0;
  // This first size is the room one call may need. Later calls overwrite it with the bytes they
  // wrote, which is the count that keep() appends.
  KV_TRY(HostGetSoundConverterBufferSizes(converter, pieceBytes, nullptr, &limit, &size));
  Bytes buffer(size);
  Bytes converted;
  const auto keep = [&] { converted.insert(converted.end(), buffer.data(), buffer.data() + size); };
  while (!sound.empty()) {
    // With no lower limit from the converter, 150000 bytes go in as 65536, 65536 and 18928.
    // pieceBytes must be above zero for the loop to advance.
    const auto piece = static_cast<uint32_t>(std::min<size_t>({sound.size(), pieceBytes, limit}));
    KV_TRY(HostConvertSoundBuffer(converter, sound.data(), piece, buffer.data(), nullptr, &size));
    keep();
    sound = sound.subspan(piece);
  }
  // Ending yields what the converter still held back, so its output belongs to the sound too.
  KV_TRY(HostEndSoundConversion(converter, buffer.data(), nullptr, &size));
  keep();
  return converted;
}

Bytes FormatBlockList(FourCC format, ByteSpan formatBlock) {
  ByteBuilder list;
  WriteFlatAtom(list, kWaveFormatAtom, [&] { list.big<FourCC>(format); });
  WriteFlatAtom(list, format, [&] { list.bytes(formatBlock); });
  return TerminatedWaveList(list.written());
}

SoundLinkUnderTest::SoundLinkUnderTest(FourCC type, FourCC format) : link_(Must(OpenDefault(type, format))) {
  OwnedComponent source = Must(OpenComponent(standin::StandInRegisterComponent({{"test"_4cc}}, SourceEntry)));
  // The source keeps this object's address, so the object must not move while the link exists.
  HostSetComponentInstanceStorage(source, this);
  Must(SoundComponentSetSource(link_, nullptr, source.release()));
  // Calls made while connecting are forgotten; a test sees only those it causes itself.
  selectorsSeenBySource.clear();
}

ExtendedSoundDataRecord& SoundLinkUnderTest::queue(SoundDataRecord format, uint32_t frames, Bytes bytes) {
  // A deque keeps its elements in place as it grows at the end, so buffer pointers and records
  // handed out earlier stay valid.
  const Bytes& buffer = buffers_.emplace_back(bytes.begin(), bytes.end());
  format.sampleCount = frames;
  format.buffer = buffer.data();
  return records_.emplace_back(
      ExtendedSoundDataRecord{.data = format, .bufferSize = static_cast<uint32_t>(buffer.size())});
}

Result<SoundDataRecord*> SoundLinkUnderTest::pull() {
  SoundDataRecord* record = nullptr;
  KV_TRY(SoundComponentGetSourceData(link_, &record));
  return record;
}

Status SoundLinkUnderTest::setOutput(const SoundDataRecord& requested) {
  SoundDataRecord* actual = nullptr;
  return SoundComponentSetOutput(link_, &requested, &actual);
}

int32_t SoundLinkUnderTest::SourceEntry(ComponentCallBlock* block, void* storage) {
  auto* self = static_cast<SoundLinkUnderTest*>(storage);
  if (!self) return 0;
  self->selectorsSeenBySource.push_back(block->selector);
  if (block->selector == SoundComponentGetSourceData.selector) {
    // The first parameter is the address that receives the record pointer. Other selectors are
    // merely noted and answered with 0.
    const bool any = self->handedOut_ < self->records_.size();
    *FromWord<SoundDataRecord**>(block->parameters[0]) =
        any ? &self->records_[self->handedOut_++].data : nullptr;
  }
  return 0;
}

}  // namespace kv::test
