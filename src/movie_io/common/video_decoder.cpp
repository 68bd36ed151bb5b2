/*
 * Decodes video samples into a graphics world and begins a new decompression sequence whenever the
 * description changes. show() prepares the sequence first, since the decode step that it hands to
 * catchUp() and then uses itself needs one.
 */
#include "movie_io/common/video_decoder.h"

#include "host/matrix.h"

namespace kv {

Result<ImageFormatDescription> ImageOf(const ExportDataRequest& sample) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(sample.description);
  if (!image) return Status::BadSampleDescription;
  return *image;
}

Status VideoDecoder::prepare(const ExportDataRequest& sample) {
  return description_.changed(sample) ? beginSequence(sample) : Status::Ok;
}

Status VideoDecoder::show(const ExportDataRequest& sample) {
  KV_TRY(prepare(sample));
  const auto decode = [this](ByteSpan frame) {
    return HostDecompressSequenceFrame(sequence_, frame.data(), static_cast<int32_t>(frame.size()));
  };
  KV_TRY_ASSIGN(const ByteSpan frame, succession_.catchUp(source_, sample, decode));
  return decode(frame);
}

Status VideoDecoder::beginSequence(const ExportDataRequest& sample) {
  sequence_.reset();
  KV_TRY_ASSIGN(const ImageFormatDescription image, ImageOf(sample));
  // The world is made once, and takes the first image's size where the bounds have none. Later
  // sequences draw into the same world.
  if (!world_) {
    if (bounds_.width() <= 0) bounds_.right = image.width;
    if (bounds_.height() <= 0) bounds_.bottom = image.height;
    KV_TRY_ASSIGN(world_, NewWorld(format_, bounds_, colorTable_));
  }
  MatrixRecord matrix;
  // Scales the image to the bounds: 640 by 480 in bounds of 320 by 240 is drawn at half size.
  HostSetMatrixFromRects(&matrix, image.bounds(), bounds_);
  return HostBeginDecompressionSequence(sequence_.out(), sample.description, world_, &matrix, kDitherMode,
                                        kHighQuality, {});
}

}  // namespace kv
