#include "image_codecs/common/compressor.h"

namespace kv {

Status ReturnZeroCompressionTime(PixelMapHandle, const Rect*, int16_t, uint32_t*, uint32_t*, uint32_t* time) {
  if (time) *time = 0;
  return Status::Ok;
}

PlaneView<const uint8_t> BandPixels(const PixelMapRecord& map) {
  if (!map.baseAddress) return {};
  PlaneView<const uint8_t> pixels = PixelsOf(map);
  const int bitsPerPixel = map.pixelSize == pixel_format::kGray8 ? 8 : map.pixelSize;
  pixels.data = pixels.row(map.bounds.top) + map.bounds.left * bitsPerPixel / 8;
  return pixels;
}

MutableByteSpan OutputBuffer(const CompressBandParams& params, size_t maxCompressedSize) {
  return {params.data, params.bufferSize > 0 ? static_cast<size_t>(params.bufferSize) : maxCompressedSize};
}

void FinishCompressedFrame(CompressBandParams& params, size_t size, uint8_t similarity) {
  ImageDescriptionOf(params.description).dataSize = static_cast<uint32_t>(size);
  params.similarity = FixedFromInt(similarity);
}

}  // namespace kv
