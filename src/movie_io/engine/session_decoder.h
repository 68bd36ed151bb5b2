// Decodes a source's frames of one description into pixel buffers, through a decompression session.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/decompression_session.h"

namespace kv {

struct FieldDecodeOptions {
  uint32_t accuracy;
  bool singleField;
};

FieldDecodeOptions GetFieldDecodeOptions(const ImageFormatDescription& image, int outputHeight);

class SessionDecoder {
 public:
  // Takes each frame that is to be seen. Its failure, like one in decoding, is answered by the call that
  // follows from it or by the next.
  using Consumer = std::function<Status(const DecodedFrame&)>;

  struct Setup {
    Handle description;
    FoundationObject attributes;
    int outputHeight;
    bool deinterlace;
    TimeScale timeScale;
    std::optional<uint32_t> accuracy;  // none to choose it by the sizes
  };

  static Result<std::unique_ptr<SessionDecoder>> Create(const Setup& setup, Consumer consumer);

  // A frame that is not `seen` only prepares for those after it.
  Status decode(ByteSpan frame, int64_t time, TimeValue duration, bool seen);
  Status flush();

 private:
  static void DecodedFrameCallback(RefCon decoder, Status status, const DecodedFrame& frame);

  Consumer consumer_;
  TimeScale timeScale_ = 0;
  OwnedHandle trailingBytes_;  // what the decompressor wants to find behind every frame
  Status firstError_ = Status::Ok;
  OwnedDecompressionSession session_;
};

}  // namespace kv
