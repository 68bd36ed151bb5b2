// The decompressor of 4:4:4:4 component video: 'r408' frames become ARGB, and 'v408' frames become 'r408'.
#include <algorithm>
#include <array>

#include "base/numeric.h"
#include "image_codecs/common/uncompressed_frames.h"

namespace kv {
namespace {

using pixel_format::kR408;
using pixel_format::kV408;

// Holds for both source formats and for both outputs.
constexpr int kBytesPerPixel = 4;
constexpr int16_t kR408InfoId = -18076;  // of the codec information resources
constexpr int16_t kV408InfoId = -18075;
constexpr PixelFormatInfoRecord kInfo{
    .flags = PixelFormatInfoRecord::kHasAlpha, .bitsPerPixel = 32, .defaultGamma = 0x00023333};
constexpr UncompressedFormat kFormats[] = {{kR408, kInfo}, {kV408, kInfo}};

using R408CodecGlobals = UncompressedFramesGlobals;

// Filled in by R408BeginBand and read by R408DrawBand for the same frame.
struct R408BandState {
  int32_t width;
  int32_t height;
  int32_t sourceRowBytes;
};

// The weights are single-precision numbers; the sums are made in double precision.
struct R408ToArgbMatrix {
  static constexpr double kLuma = 1.1643828f;
  static constexpr double kCbToGreen = -0.39176172f;
  static constexpr double kCbToBlue = 2.0172305f;
  static constexpr double kCrToRed = 1.5960274f;
  static constexpr double kCrToGreen = -0.81296873f;
};

// Truncates, so that white comes out as 254.
uint8_t ToComponent(double sum) {
  // Luma 219 gives 219 * 1.1643828, about 254.9998, and the cast to int drops the fraction. Sums
  // below 0 or above 255 are left to the clamp.
  return ClampToByte(static_cast<int>(static_cast<float>(sum)));
}

void ConvertR408RowToArgb(const uint8_t* in, uint8_t* out, int width) {
  using Matrix = R408ToArgbMatrix;
  for (int x = 0; x < width; ++x, in += kBytesPerPixel, out += kBytesPerPixel) {
    // No 16 is subtracted, because 'r408' luma already starts at 0. Luma 100 with Cb 128 and Cr
    // 200 gives red 116.4 + 114.9, so 231, then green 57 and blue 116.
    const double luma = Matrix::kLuma * in[1];
    const double cb = in[2] - 128;
    const double cr = in[3] - 128;
    out[0] = in[0];
    out[1] = ToComponent(luma + Matrix::kCrToRed * cr);
    out[2] = ToComponent(Matrix::kCrToGreen * cr + Matrix::kCbToGreen * cb + luma);
    out[3] = ToComponent(Matrix::kCbToBlue * cb + luma);
  }
}

constexpr auto kVideoRangeExpansionTable = [] {
  std::array<uint8_t, 256> table{};
  // This is (i - 16) * 255 / 219 rounded to nearest, with both sides doubled to keep the half in
  // integers. 126 gives 56319 / 438 = 128 and 235 gives 255; entries below 16 stay 0, and those
  // above 235 are clamped.
  for (int i = 16; i < 256; ++i) table[i] = ClampToByte(((i - 16) * 255 * 2 + 219) / (219 * 2));
  return table;
}();

void ConvertV408RowToR408(const uint8_t* in, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x, in += kBytesPerPixel, out += kBytesPerPixel) {
    // The source order is Cb, Y, Cr, alpha and the result is alpha, Y, Cb, Cr. Opaque white, 128
    // 235 128 235, becomes 255 219 128 128, and luma below 16 ends at 0.
    const std::array pixel{kVideoRangeExpansionTable[in[3]], ClampToByte(in[1] - 16), in[0], in[2]};
    std::ranges::copy(pixel, out);
  }
}

Status R408Open(ComponentInstance self) {
  return OpenUncompressedFrames<R408CodecGlobals>(self, kFormats, kBytesPerPixel);
}

Status R408GetCodecInfo(R408CodecGlobals& globals, CodecInfoRecord* info) {
  // Tested first, since the choice below would take any other subtype for 'v408'.
  if (globals.subtype != kR408 && globals.subtype != kV408) return Status::BadParameter;
  return LoadCodecInfo(globals.self, globals.subtype == kR408 ? kR408InfoId : kV408InfoId, info);
}

Status R408Preflight(R408CodecGlobals& globals, DecompressBandParams& params) {
  CodecCapabilityRecord& capabilities = *params.capabilities;
  // The band is as high as the image, so a frame is drawn in one piece.
  capabilities.bandMinimum = capabilities.bandIncrement = ImageDescriptionOf(params.description).height;
  capabilities.extendWidth = capabilities.extendHeight = 0;
  // 'v408' offers 'r408' as its only destination, and R408DrawBand counts on that when it picks
  // the row converter by source type alone.
  if (globals.subtype == kV408) return ListDestinationFormats(globals, params, {kR408});
  if (globals.subtype != kR408) return Status::BadParameter;
  capabilities.wantedPixelSize = 32;
  return Status::Ok;
}

Status R408BeginBand(R408CodecGlobals& globals, DecompressBandParams& params, FrameDecodeRecord& frame) {
  KV_TRY_ASSIGN(const int32_t sourceRowBytes, SourceRowBytes(globals, params, RowSource::InPlace));
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  frame.state<R408BandState>() = {image.width, image.height, sourceRowBytes};

  const PixelMapRecord& map = params.destination;
  // The rectangle is relative to the bounds of the map. With bounds at 0, top 10, left 20, 2560
  // bytes a row and 32-bit pixels, the offset is 25600 + 80. The row product is widened first so
  // that it cannot overflow 32 bits.
  frame.destination = map.baseAddress +
                      ptrdiff_t{params.destinationRect.top - map.bounds.top} * frame.rowBytes +
                      (params.destinationRect.left - map.bounds.left) * (map.pixelSize / 8);
  // Frames are decoded without reference to one another, so each is a key frame.
  frame.isKeyFrame = true;
  return Status::Ok;
}

Status R408DrawBand(R408CodecGlobals& globals, FrameDecodeRecord& frame) {
  const auto [width, height, sourceRowBytes] = frame.state<R408BandState>();
  const auto convertRow = globals.subtype == kV408 ? ConvertV408RowToR408 : ConvertR408RowToArgb;
  // A ptrdiff_t counter makes both row offsets pointer-sized products.
  for (ptrdiff_t y = 0; y < height; ++y)
    convertRow(frame.data + y * sourceRowBytes, frame.destination + y * frame.rowBytes, width);
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<R408CodecGlobals>(
    On<ComponentOpen, R408Open>,
    On<ComponentClose, CloseFreeInstanceStorage<R408CodecGlobals>>,
    On<ComponentVersion, ReturnVersion3000F>,
    On<ImageCodecGetCodecInfo, R408GetCodecInfo>,
    On<ImageDecompressorPreflight, BoundedPreflight<R408CodecGlobals, UncompressedLeastBytes, R408Preflight>>,
    On<ImageDecompressorInitialize, InitializeWithFrameState<R408BandState, true>>,
    On<ImageDecompressorBeginBand, R408BeginBand>,
    On<ImageDecompressorDrawBand, R408DrawBand>,
    kUncompressedFramesRoutines);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(r408_CDComponentDispatch, kRoutines);

}  // namespace kv
