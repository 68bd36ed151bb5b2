// Decompresses a video source's samples into an off-screen world, and starts a new sequence whenever their
// description changes.
#pragma once

#include <cstdint>

#include "host/image_compression.h"
#include "movie_io/common/export_source.h"
#include "movie_io/common/frame_succession.h"

namespace kv {

// The description of a video sample, or BadSampleDescription.
Result<ImageFormatDescription> ImageOf(const ExportDataRequest& sample);

class VideoDecoder {
 public:
  // A width or height of 0 is taken from the first sample. The colour table stays the caller's.
  VideoDecoder(const ExportSourceRecord& source, int width, int height,
               PixelFormat format = pixel_format::kArgb, Handle colorTable = nullptr)
      : source_(source), bounds_(Rect::OfSize(width, height)), format_(format), colorTable_(colorTable) {}

  // Makes the world show a sample that the source has just given. May ask the source for others.
  Status show(const ExportDataRequest& sample);

  // Makes the world, and begins a sequence where the sample's description is new, without decompressing it:
  // for a caller that must set up its own work on the world before the first frame lands in it.
  Status prepare(const ExportDataRequest& sample);

  // Both are there once a sample has been shown, and stay the same from then on.
  OffscreenWorld world() const { return world_; }
  const Rect& bounds() const { return bounds_; }

 private:
  Status beginSequence(const ExportDataRequest& sample);

  ExportSourceRecord source_;
  Rect bounds_;
  PixelFormat format_;
  Handle colorTable_;
  DescriptionWatch description_;
  OwnedWorld world_;
  OwnedImageSequence sequence_;
  FrameSuccession succession_;
};

}  // namespace kv
