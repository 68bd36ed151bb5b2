// The sound converter: a decompressor, the linear stage and a compressor, of which it uses those it needs,
// and a queue of finished output. Between codecs sound is 16 bits wide, or 8 where wide sound is only made
// into bytes. Sound wider than 16 bits, or of floats, whose rate or channels change, or which becomes another
// wide format, goes through the wide stage in floats instead, and from there into the output's own format or
// its compressor.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/sound.h"
#include "standin/core/accounting.h"
#include "standin/sound/codec_stage.h"
#include "standin/sound/linear_stage.h"
#include "standin/sound/wide_stage.h"

namespace kv {

struct SoundConverterRecord {
 public:
  Status open(const SoundDataRecord& input, const SoundDataRecord& output);
  Status getInfo(FourCC code, void* info);
  Status setInfo(FourCC code, const void* info);
  Status getBufferSizes(uint32_t wanted, uint32_t* inputFrames, uint32_t* inputBytes, uint32_t* outputBytes);
  Status begin();
  Status convert(ByteSpan input, void* output, uint32_t* packets, uint32_t* bytes);
  Status fill(SoundFillProc supply, RefCon refCon, void* output, uint32_t capacity, uint32_t* bytes,
              uint32_t* packets, uint32_t* flags);
  Status end(void* output, uint32_t* packets, uint32_t* bytes);

 private:
  struct Side {
    SoundDataRecord description;
    standin::LinearSound linear;  // the side itself, or the other side of its codec
    std::optional<standin::CodecStage> stage;
    std::endian order = std::endian::big;  // as its 'wave' list has it
    size_t packetFrames = 1;
    size_t packetBytes = 1;
  };

  bool convertsInFloats() const;
  std::optional<AudioStreamFormat> floatSide(const Side& side) const;
  void beginWideStage();
  Status openDecompressor();
  Status openCompressor();
  void announceInput();
  Status measurePackets();
  Status setWaveList(Side& side, FourCC code, const void* firstAtom);
  bool copiesPackets() const;
  size_t swappedSampleBytes() const;

  Status takeRecord(SoundDataRecord& record);
  Status takeBytes(ByteSpan bytes);
  Result<size_t> takeWholePackets(ByteSpan bytes);
  Status takeSilence(size_t frames);
  Status encode(ByteSpan linear);
  Status compress(ByteSpan linear, size_t frames);
  Status flush();

  void enqueue(ByteSpan bytes) { queue_.insert(queue_.end(), bytes.begin(), bytes.end()); }
  size_t queued() const { return queue_.size() - delivered_; }
  void deliver(void* output, uint32_t* packets, uint32_t* bytes);

  Side in_;
  Side out_;
  std::optional<standin::LinearStage> linearStage_;
  bool inFloats_ = false;  // through the wide stage
  std::optional<standin::WideStage> wideStage_;
  FloatSampleScaling scaling_;  // of float input
  bool flushed_ = false;
  std::vector<uint8_t> partialPacket_;  // of the input
  size_t framesIntoPacket_ = 0;         // of the output
  std::vector<uint8_t> queue_;
  size_t delivered_ = 0;
  size_t capacity_ = UINT32_MAX;  // of the client's output buffer, once it is known
  standin::Counted counted_{"sound converter"};
};

}  // namespace kv
