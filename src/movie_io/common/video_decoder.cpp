#include "movie_io/common/video_decoder.h"

#include "host/matrix.h"
#include "host/media.h"

namespace kv {

Result<ImageFormatDescription> ImageOf(const ExportDataRequest& sample) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(sample.description);
  if (!image) return Status::BadSampleDescription;
  return *image;
}

// A difference frame is right only on top of the frame before it. When the export's frame rate is not the
// source's, it must therefore be neither applied twice nor have its predecessors left out.
Status VideoDecoder::show(const ExportDataRequest& sample) {
  if (!(sample.sampleFlags & kSampleNotKey) || !shownUntil_ || *shownUntil_ == sample.requestedTime)
    return decode(sample);
  for (int64_t time = *shownUntil_; time <= sample.requestedTime; time = shownUntil_.value_or(time + 1)) {
    KV_TRY_ASSIGN(const ExportDataRequest next, source_.request(time));
    KV_TRY(decode(next));
  }
  return Status::Ok;
}

Status VideoDecoder::decode(const ExportDataRequest& sample) {
  if (description_.changed(sample)) KV_TRY(beginSequence(sample));
  const ByteSpan data = sample.bytes();
  KV_TRY(HostDecompressSequenceFrame(sequence_, data.data(), static_cast<int32_t>(data.size())));
  // A duration of 1 is what the request came with, and so may be no answer at all.
  shownUntil_.reset();
  if (sample.durationPerSample > 1) shownUntil_ = int64_t{sample.requestedTime} + sample.durationPerSample;
  return Status::Ok;
}

Status VideoDecoder::beginSequence(const ExportDataRequest& sample) {
  sequence_.reset();
  KV_TRY_ASSIGN(const ImageFormatDescription image, ImageOf(sample));
  if (!world_) {
    if (bounds_.width() <= 0) bounds_.right = image.width;
    if (bounds_.height() <= 0) bounds_.bottom = image.height;
    KV_TRY_ASSIGN(world_, NewWorld(format_, bounds_, colorTable_));
  }
  MatrixRecord matrix;
  HostSetMatrixFromRects(&matrix, image.bounds(), bounds_);
  return HostBeginDecompressionSequence(sequence_.out(), sample.description, world_, &matrix, kDitherMode,
                                        kHighQuality, {});
}

}  // namespace kv
