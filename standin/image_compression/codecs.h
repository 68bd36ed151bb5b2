// Choosing and opening codecs, and what sequences of both kinds have in common.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/components.h"
#include "host/image_compression.h"
#include "standin/controls.h"
#include "standin/core/accounting.h"

namespace kv {

struct ImageSequenceRecord {
  ImageSequenceRecord();
  virtual ~ImageSequenceRecord() = default;

  // Delivers the completion of a frame, if one is waiting.
  virtual void poll() {}

  uint32_t id;
  CodecProgress progress;
  standin::Counted counted{"image sequence"};
};

namespace standin {

// An instance of a codec: the caller's own, or one opened for as long as this lives.
class CodecInstance {
 public:
  // `componentType` tells a compressor from a decompressor.
  static Result<CodecInstance> Open(FourCC componentType, FourCC codecType, ComponentInstance codec);

  operator ComponentInstance() const { return instance_; }

 private:
  ComponentInstance instance_;
  OwnedComponent owned_;
};

// All zeros for a codec that has none.
Result<CodecInfoRecord> CodecInfoOf(ComponentInstance codec);

// The depth that a compressor will be asked for.
int16_t ChooseDepth(const CodecInfoRecord& info, int16_t wanted, PixelMapHandle source);

// A codec's 'cdci' resource, which is also its public one of id 1.
Resource CodecInfo(int16_t id, std::string_view name, uint32_t formatFlags, uint32_t compressionFlags = 0);

// Makes decompressors that allow it work in bands of about this many rows; 0 for whole frames.
inline constexpr ControlRoutine<0x10, void(int32_t rows)> StandInSetDecompressionBandRows;

}  // namespace standin
}  // namespace kv
