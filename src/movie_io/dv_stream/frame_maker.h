// Turns a video source's samples into the DV frames of a stream: by copying those that are such frames
// already, and by compressing the others.
#pragma once

#include <memory>
#include <vector>

#include "movie_io/common/export_source.h"
#include "movie_io/dv_stream/stream_format.h"

namespace kv::dv {

class FrameMaker {
 public:
  FrameMaker(const ExportSourceRecord& source, const StreamFormat& stream)
      : source_(source), stream_(stream) {}

  // The frame for a sample that the source has just given, labelled for the stream. The caller may change its
  // audio blocks.
  Result<MutableByteSpan> make(const ExportDataRequest& sample);

  // The frame that was made last, with its audio blocks as they were left; empty before the first.
  MutableByteSpan last() { return frame_; }

  // Compresses the samples of one description. It leaves the frame as it is when the picture has not changed.
  class Converter {
   public:
    virtual ~Converter() = default;
    virtual Status begin(Handle description) = 0;
    virtual Status convert(const ExportDataRequest& sample) = 0;
  };

 private:
  Status follow(const ExportDataRequest& sample);

  ExportSourceRecord source_;
  StreamFormat stream_;
  DescriptionWatch description_;
  std::vector<uint8_t> frame_;
  std::unique_ptr<Converter> converter_;  // none while samples are copied
};

}  // namespace kv::dv
