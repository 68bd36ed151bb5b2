// The decompressor of images with 16 bits for each component. It can scale, mask and dither on the way.
#include <algorithm>
#include <vector>

#include "host/arithmetic.h"
#include "image_codecs/common/uncompressed_frames.h"
#include "image_codecs/sixteen_deep/row_kernels.h"

namespace kv {
namespace {

using namespace pixel_format;
using Info = PixelFormatInfoRecord;

// Each component takes 16 bits, so these are pixels of four, three, two and one components.
constexpr UncompressedFormat kFormats[] = {
    {kArgb64, {.flags = Info::kHasAlpha, .bitsPerPixel = 64}},
    {kRgb48, {.bitsPerPixel = 48}},
    {kAlphaGray32, {.flags = Info::kGray | Info::kHasAlpha, .bitsPerPixel = 32}},
    {kGray16, {.flags = Info::kGray, .bitsPerPixel = 16}},
};

// The codec information resource of each format.
constexpr int16_t kGray16InfoId = -19060;
constexpr int16_t kAlphaGray32InfoId = -19061;
constexpr int16_t kRgb48InfoId = -19062;
constexpr int16_t kArgb64InfoId = -19063;

// Scratch rows for SixteenDeepDrawBand. They live here so that their storage can be used again by
// later bands; no band relies on what an earlier one left in them.
struct SixteenDeepGlobals : UncompressedFramesGlobals {
  std::vector<uint8_t> scaledRow;
  std::vector<uint8_t> unmaskedRow;
};

// Where the reading of a frame stands. It carries over from band to band.
struct SourceCursor {
  // Asks the loader for `rowsWanted` rows after each step. A refusal is the band's answer as the loader gave
  // it.
  Status advanceTo(int target, int rowsWanted) {
    // Only moves forward: a target at or before `row` does nothing. The loader gets the address of
    // `data` and may point it elsewhere, so a pointer into the source must not be kept across this
    // call. If it refuses, `data` has already moved but `row` has not, so the cursor is of no
    // further use.
    for (; row < target; ++row) {
      data += rowBytes;
      if (loader) KV_TRY(loader.proc(&data, SaturateToInt32(int64_t{rowsWanted} * rowBytes), loader.refCon));
    }
    return Status::Ok;
  }

  // The start of row `row`.
  const uint8_t* data;
  int32_t row;
  int32_t rowBytes;
  int32_t height;
  DataLoader loader;
};

// SixteenDeepBeginBand fills this in and SixteenDeepDrawBand reads it. Only `source` is handed on
// to the next band; the rest is worked out afresh.
struct SixteenDeepBandState {
  SourceCursor source;
  int32_t rowsToSkip;  // of the source, before a frame's first band
  PixelFormat destFormat;
  int32_t firstRow;  // of the destination rectangle
  // One past the last row to draw.
  int32_t endRow;
  // Its width also counts for unscaled bands, where the step stays 0 and is not used.
  RowScaling columns;
  Fixed yStep;
  BitMapRecord mask;  // no address for none
  bool scaled;
  bool dithered;
};

Status SixteenDeepOpen(ComponentInstance self) {
  return OpenUncompressedFrames<SixteenDeepGlobals>(self, kFormats);
}

Status SixteenDeepGetCodecInfo(SixteenDeepGlobals& globals, CodecInfoRecord* info) {
  const FourCC subtype = globals.subtype;
  return LoadCodecInfo(globals.self,
                       subtype == kGray16        ? kGray16InfoId
                       : subtype == kAlphaGray32 ? kAlphaGray32InfoId
                       : subtype == kRgb48       ? kRgb48InfoId
                                                 : kArgb64InfoId,
                       info);
}

bool MatrixScales(const DecompressBandParams& params) {
  // Zero and negative factors do not count as scaling. Preflight announces scaling and BeginBand
  // carries it out by this same test, so the two cannot disagree.
  return (params.matrixType == MatrixType::Scale || params.matrixType == MatrixType::ScaleTranslate) &&
         params.matrix && params.matrix->scaleX() > 0 && params.matrix->scaleY() > 0;
}

// An indexed destination serves when its colours are the gray ramp.
bool IsGrayRampDestination(const DecompressBandParams& params) {
  const auto* table = CheckedRecordOf<ColorTableHead>(params.destination.colorTable);
  // The ramp is known by its table's seed, not by comparing colours, and the image itself must
  // name the same table.
  return params.destination.pixelSize == 8 && table && table->seed == kGray8 &&
         ImageDescriptionOf(params.description).colorTableId == kGray8;
}

Status SixteenDeepPreflight(SixteenDeepGlobals& globals, DecompressBandParams& params) {
  using Capability = CodecCapabilityRecord;
  Capability& capabilities = *params.capabilities;
  capabilities.extendWidth = capabilities.extendHeight = 0;
  // Bands may be as small as one row, since the cursor carries the source position from one to the
  // next.
  capabilities.bandMinimum = capabilities.bandIncrement = 1;
  capabilities.flags |= (params.mask ? Capability::kMasks : 0) |
                        (MatrixScales(params) ? Capability::kScales : 0) |
                        (params.loader ? Capability::kLoadsData : 0);

  if (globals.bytesPerPixel == 0) return Status::BadParameter;
  // Every format offered below needs an entry for this source in kKernels, or SixteenDeepDrawBand
  // will answer BadParameter.
  const auto offer = [&](std::initializer_list<PixelFormat> formats) {
    return OfferDestinationFormats(globals, params, formats);
  };
  const PixelFormat wanted = params.destination.format();
  const PixelFormat own = globals.subtype;
  if (wanted == own) return offer({own, own == kGray16 ? kGray8 : kArgb});
  if (own == kGray16)
    return IsGrayRampDestination(params) ? offer({kIndexed8, kGray8, own}) : offer({kGray8, own});
  // Other byte orders of 32-bit colour are taken as asked; anything else is offered kArgb.
  return offer({wanted == kBgra || wanted == kAbgr || wanted == kRgba ? wanted : kArgb, own});
}

// The step that takes the last destination pixel to just before the last source pixel.
Fixed ScaleStep(int sourceSize, int size) {
  // Works out (sourceSize - 1) / size by way of its reciprocal. From 101 source pixels to 200, the
  // step is a half, and the last pixel, 199, falls at 99.5.
  return sourceSize >= 1 ? HostDivideFixed(kFixedOne, HostDivideFixed(size, sourceSize - 1)) : 0;
}

void PlanScaling(const DecompressBandParams& params, SixteenDeepBandState& band) {
  const int height = params.destinationRect.height();
  const int64_t ratio = HostDivideFixed(height, band.source.height);
  const auto scaledRow = [&](int line) { return HostFixedToShort(SaturateToInt32(ratio * line)); };
  band.firstRow = std::max<int>(scaledRow(params.startLine), 0);
  // The band also stops at the bottom of the destination rectangle and after as many rows as the
  // destination's bounds hold.
  band.endRow =
      std::min({int{scaledRow(params.stopLine)}, height, band.firstRow + params.destination.bounds.height()});
  band.columns.width = params.destinationRect.width();
  band.columns.step = ScaleStep(band.columns.sourceWidth, band.columns.width);
  band.yStep = ScaleStep(band.source.height, height);
}

Status SixteenDeepBeginBand(SixteenDeepGlobals& globals, DecompressBandParams& params,
                            FrameDecodeRecord& frame) {
  KV_TRY_ASSIGN(const int32_t rowBytes,
                SourceRowBytes(globals, params, RowSource::Loader, SmallDataSize::MeansPackedRows));
  const ImageFormatDescription& image = ImageDescriptionOf(params.description);
  const bool isFirstBand = params.conditionFlags & kFirstBand;
  auto& band = frame.state<SixteenDeepBandState>();
  // The right side is built in full before it is assigned, so a later band can take over the old
  // `band.source`. A first band starts again at the frame's data.
  band = {.source =
              isFirstBand ? SourceCursor{frame.data, 0, rowBytes, image.height, params.loader} : band.source,
          .rowsToSkip = isFirstBand ? std::min<int32_t>(params.startLine, image.height) : 0,
          .destFormat = params.destination.format(),
          .firstRow = params.startLine,
          .endRow = std::min<int32_t>(params.stopLine, image.height),
          .columns = {globals.bytesPerPixel / 2, image.width,
                      std::min<int>(params.destinationRect.width(), image.width)},
          .mask = params.mask ? *params.mask : BitMapRecord(),
          .scaled = MatrixScales(params) && !image.bounds().empty(),
          .dithered = (params.transferMode & kDitherMode) != 0};
  if (band.scaled) PlanScaling(params, band);
  // The first row, and the second when scaling, are read where the data stands before the loader is asked
  // for more, so the first piece must hold them.
  const int64_t firstRead = int64_t{rowBytes} * std::min<int>(image.height, band.scaled ? 2 : 1);
  // A buffer size of 0 or less is not tested.
  if (isFirstBand && params.loader && params.bufferSize > 0 && params.bufferSize < firstRead)
    return Status::BadCodecData;
  // Each frame is drawn from its own data alone, without an earlier one.
  frame.isKeyFrame = true;
  return Status::Ok;
}

// Moves the cursor to the upper of the two source rows of destination row `y`, and interpolates between them.
Status ScaleRow(const SixteenDeepBandState& band, SourceCursor& source, int y, uint8_t* out) {
  // In 64 bits, so that a large step times a row number does not overflow. With a step of 0x8000,
  // row 3 lies at 0x18000: halfway between source rows 1 and 2.
  const int64_t position = int64_t{band.yStep} * y;
  // When enlarging, several destination rows share one upper row and the cursor stays put. Two
  // rows are asked for because the blend also reads the one below.
  KV_TRY(source.advanceTo(static_cast<int>(std::min<int64_t>(position >> 16, source.height - 1)), 2));
  // The last source row has none below it, so it is blended with itself.
  const uint8_t* lower = source.row + 1 < source.height ? source.data + source.rowBytes : source.data;
  ScaleSixteenDeepRow(source.data, lower, position & 0xFFFF, band.columns, out);
  return Status::Ok;
}

Status SixteenDeepDrawBand(SixteenDeepGlobals& globals, FrameDecodeRecord& frame) {
  auto& band = frame.state<SixteenDeepBandState>();
  KV_TRY_ASSIGN(const SixteenDeepRowKernel kernel,
                SelectSixteenDeepKernel(globals.subtype, band.destFormat, band.dithered));
  // The width can come out negative from the rectangle, which would make the sizes below huge.
  const int width = std::max(band.columns.width, 0);
  // The scaled row still has the source's layout, while the unmasked row has the destination's,
  // hence the different pixel sizes.
  globals.scaledRow.resize(band.scaled ? width * globals.bytesPerPixel : 0);
  globals.unmaskedRow.resize(band.mask.baseAddress ? width * kernel.destinationPixelBytes : 0);

  // Works on a copy, so a band that fails leaves the stored cursor where it was.
  SourceCursor source = band.source;
  // Later bands have 0 here, which moves nothing.
  KV_TRY(source.advanceTo(band.rowsToSkip, 1));
  for (int y = band.firstRow; y < band.endRow; ++y) {
    if (band.scaled) KV_TRY(ScaleRow(band, source, y, globals.scaledRow.data()));
    // The destination and the mask both start at the band's first row, not at the frame's.
    const ptrdiff_t rowInBand = y - band.firstRow;
    uint8_t* destination = frame.destination + rowInBand * frame.rowBytes;
    // Conversion writes every pixel of the row, so with a mask it goes to the scratch row first.
    // The dither row follows `y` and not the row in the band, so the pattern runs on unbroken
    // across bands.
    kernel.convert(band.scaled ? globals.scaledRow.data() : source.data,
                   band.mask.baseAddress ? globals.unmaskedRow.data() : destination, width,
                   kSixteenDeepDitherMatrix[y % kDitherSide]);
    if (band.mask.baseAddress) {
      CopyMaskedRow(globals.unmaskedRow.data(), band.mask.baseAddress + rowInBand * band.mask.rowBytes,
                    destination, width, kernel.destinationPixelBytes);
    }
    // Done after the last row too, which leaves the cursor on the first row of the next band. When
    // scaling, ScaleRow does the moving instead.
    if (!band.scaled) KV_TRY(source.advanceTo(source.row + 1, 1));
  }
  band.source = source;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<SixteenDeepGlobals>(
    On<ComponentOpen, SixteenDeepOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<SixteenDeepGlobals>>,
    On<ComponentVersion, ReturnVersion30014>,
    On<ImageCodecGetCodecInfo, SixteenDeepGetCodecInfo>,
    On<ImageDecompressorPreflight, BoundedPreflight<SixteenDeepGlobals, UncompressedLeastBytes, SixteenDeepPreflight>>,
    On<ImageDecompressorInitialize, InitializeWithFrameState<SixteenDeepBandState, true>>,
    On<ImageDecompressorBeginBand, SixteenDeepBeginBand>,
    On<ImageDecompressorDrawBand, SixteenDeepDrawBand>,
    kUncompressedFramesRoutines);
// clang-format on

}  // namespace

// Calls to the component are looked up in kRoutines, with the routines shared by uncompressed
// formats at its end.
KV_EXPORT_COMPONENT(SixteenDeep_CDComponentDispatch, kRoutines);

}  // namespace kv
