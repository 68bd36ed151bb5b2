// Pulls a sound source's data through the host's sound converter into a buffer, from which a writer takes as
// much as it needs.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/sound.h"
#include "movie_io/common/export_source.h"
#include "movie_io/common/sound_fetcher.h"

namespace kv {

// Converts between bytes and sample frames of one format, in whole packets.
struct SoundFrameBytes {
  uint64_t framesIn(uint64_t bytes) const { return bytes / bytesPerPacket * framesPerPacket; }
  uint64_t bytesFor(uint64_t frames) const { return frames / framesPerPacket * bytesPerPacket; }

  uint32_t bytesPerPacket = 1;  // of all channels
  uint32_t framesPerPacket = 1;
};

Result<SoundFrameBytes> GetSoundFrameBytes(const SoundDataRecord& format);

// What the sound converter is told of sound with this description.
Result<SoundDataRecord> ConverterInputOf(Handle description);

// In bytes: the size of the pieces that a converter is prepared for.
uint32_t AboutOneSecondOf(const SoundDataRecord& input);

// A linear format wider than 16 bits that has a name of its own ('in24', 'in32', 'fl32', 'fl64').
struct WideLinearFormat {
  FourCC format;
  uint16_t sampleSize;
  bool isFloat;
};

// None for any other format.
std::optional<WideLinearFormat> WideLinearFormatOf(FourCC format);

// Gives the converter the list, if there is one. Linear sound has no use for it, which is no failure.
void OfferWaveList(SoundConverter converter, FourCC code, Handle list);

class SoundPump {
 public:
  // Has the last word on the output format, once every field of it is known.
  using FormatRule = Status (*)(SoundDataRecord& format);

  // A field of `wanted` that is 0 takes the value of the source's first sound. The settings stay the
  // caller's. `wideOrder` is the byte order of 24-bit, 32-bit and float output, whatever the settings say.
  SoundPump(const ExportSourceRecord& source, const SoundDataRecord& wanted, Handle codecSettings = nullptr,
            FormatRule rule = nullptr, std::optional<std::endian> wideOrder = std::nullopt);

  // The input in bytes for which the converter is asked its buffer sizes; about a second of the source's
  // sound unless set before the first conversion.
  void setConverterInputSize(uint32_t bytes) { converterInputSize_ = bytes; }

  // Converts the source's next piece or, at its end, what the converter still holds.
  Status convertMore();

  // Converts until the buffer holds that many frames or the source has ended.
  Status fillTo(uint64_t frames);

  bool ended() const { return ended_; }

  // Final once the source has given any sound.
  const SoundDataRecord& format() const { return output_; }
  const SoundFrameBytes& frameBytes() const { return outputFrames_; }

  // How far the source has been read, in its own scale.
  int64_t time() const { return position_.time(); }

  uint64_t bufferedFrames() const { return outputFrames_.framesIn(buffer_.size() - taken_); }

  // Removes that many frames at most from the buffer. The bytes last until more is converted.
  ByteSpan take(uint64_t frames);

 private:
  Status openConverter(Handle description);
  Status endConversion();

  // Lets `convert(output, packets, bytes)` add to the buffer.
  template <class Convert>
  Status collect(Convert convert);

  ExportSourceRecord source_;
  SoundDataRecord output_;
  Handle codecSettings_;
  FormatRule rule_;
  std::optional<std::endian> wideOrder_;
  SoundFrameBytes outputFrames_;

  DescriptionWatch description_;
  OwnedSoundConverter converter_;
  UnsignedFixed inputRate_ = 0;
  uint32_t inputLimit_ = 0;  // bytes in one conversion
  std::optional<uint32_t> converterInputSize_;
  std::vector<uint8_t> converted_;

  SoundPosition position_;
  bool ended_ = false;

  std::vector<uint8_t> buffer_;
  size_t taken_ = 0;
};

}  // namespace kv
