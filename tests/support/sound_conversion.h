// Sound through the host's converter in one call, and a source for a sound component that is tested alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "host/components.h"
#include "host/sound.h"

namespace kv::test {

using Bytes = std::vector<uint8_t>;

template <class T>
Bytes AsBytes(const std::vector<T>& values) {
  const auto* first = reinterpret_cast<const uint8_t*>(values.data());
  return {first, first + values.size() * sizeof(T)};
}

template <class T>
std::vector<T> FromBytes(ByteSpan bytes) {
  std::vector<T> values(bytes.size() / sizeof(T));
  if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

// 'raw ' and Voxa are 8 bits wide, all else 16.
SoundDataRecord SoundFormat(FourCC format, uint16_t channels = 1, uint32_t rateHz = 44100);

struct SoundConversion {
  Result<OwnedSoundConverter> open() const;
  Result<Bytes> run(ByteSpan sound) const;

  SoundDataRecord from;
  SoundDataRecord to;
  Bytes fromList;  // 'wave' lists, if any
  Bytes toList;
  uint32_t pieceBytes = 1 << 16;  // how the input is cut
};

// A 'wave' list that carries a WAVE format block.
Bytes FormatBlockList(FourCC format, ByteSpan formatBlock);

// A sound component with a source that hands out the queued records, and then null.
class SoundLinkUnderTest {
 public:
  SoundLinkUnderTest(FourCC type, FourCC format);

  operator ComponentInstance() const { return link_; }

  // The record's buffer is a copy of exactly these bytes.
  ExtendedSoundDataRecord& queue(SoundDataRecord format, uint32_t frames, Bytes bytes);

  Result<SoundDataRecord*> pull();
  Status setOutput(const SoundDataRecord& requested);

  std::vector<int16_t> selectorsSeenBySource;

 private:
  static int32_t SourceEntry(ComponentCallBlock* block, void* storage);

  std::deque<Bytes> buffers_;
  std::deque<ExtendedSoundDataRecord> records_;
  size_t handedOut_ = 0;
  OwnedComponent link_;
};

}  // namespace kv::test
