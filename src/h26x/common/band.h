// What the H.261 and H.263 components share: translating between the host's band records and an encoder.
#pragma once

#include <initializer_list>

#include "h26x/common/frame.h"
#include "h26x/common/picture.h"
#include "image_codecs/common/compressor.h"

namespace kv::h26x {

// The first of `formats` that holds a source of this size, or else the last.
PictureFormat SmallestFormat(std::initializer_list<PictureFormat> formats, int width, int height);

// For pre-compress: the whole frame in one band of `height` rows, with no previous frame.
void AskForWholeFrames(CodecCapabilityRecord& capabilities, int height);

// For pre-compress: has the host scale the source to the largest size of its shape that `format` holds.
void AskForScaledSource(CompressBandParams& params, PictureFormat format);

bool IsPackedYuv(const PixelMapRecord& source);
RateLimits RateLimitsOf(const CompressBandParams& params);

// Fails when there is no converter for the band's pixels.
Result<FrameRequest> FrameRequestOf(const CompressBandParams& params);

// These two tell the host what kind of picture a frame became.
uint32_t TemporalQualityOf(PictureKind kind);
uint8_t SimilarityOf(PictureKind kind);

// Runs `compress` between the opening and closing progress reports. It is too quick to be worth stopping.
template <class Compress>
Status WithProgress(const CompressBandParams& params, Compress compress) {
  Ignore(params.progress.report(ProgressPhase::Open));
  const Status status = compress();
  Ignore(params.progress.report(ProgressPhase::Close));
  return status;
}

}  // namespace kv::h26x
