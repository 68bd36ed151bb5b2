// The decompressing side of the 'rpza' component.
#include <algorithm>

#include "base/numeric.h"
#include "image_codecs/rpza/rpza_codec.h"
#include "image_codecs/rpza/rpza_format.h"

namespace kv::rpza {
namespace {

using namespace pixel_format;

// Ten pixels need 3 blocks, and a negative size needs none.
int BlocksOf(int pixels) {
  return DivideRoundingUp(std::max(pixels, 0), kBlockSize);
}

// Where the reading of a frame stands: in data that ends at `end` or, without that, in what a loader hands
// out.
struct CodeStream {
  // What the next piece may be read from, which needs no more than `worstCase` bytes.
  Result<ByteSpan> next(size_t worstCase) {
    // The loader may move `data`, so the span is made after the call. Nothing is consumed here;
    // the caller advances `data` by what it used.
    KV_TRY(loader.load(&data, worstCase));
    return end ? ByteSpan(data, end) : ByteSpan(data, worstCase);
  }

  // Without asking the loader, for a measure of the frame, which takes the first piece to hold the header.
  Result<uint32_t> readHeader(bool throughLoader = true) {
    const Result<ByteSpan> bytes =
        throughLoader ? next(kHeaderSize) : ByteSpan(data, end ? end : data + kHeaderSize);
    KV_TRY(bytes.status());
    if (bytes->size() < kHeaderSize) return Status::CodecError;
    // The span still points at the header after `data` has moved on to the first code.
    data += kHeaderSize;
    return LoadBig<uint32_t>(bytes->data());
  }

  const uint8_t* data;
  const uint8_t* end;
  DataLoader loader;
};

// With a loader the data comes in pieces, and the size of the buffer says nothing about where the
// frame ends.
const uint8_t* EndOf(const uint8_t* data, int32_t bufferSize, const DataLoader& loader) {
  return bufferSize > 0 && !loader ? data + bufferSize : nullptr;
}

// 0 when the header does not say.
uint32_t StatedLength(uint32_t header) {
  const uint32_t kind = header >> 24;
  if (kind == kFrameHeader || kind == kOlderFrameHeader) return header & kMaxFrameLength;
  // The packed form has 8 bits of length above 15 more, with bit 15 left out: 2 and 16 give 65536
  // + 16 = 65552.
  return kind == kPackedLengthHeader ? (header >> 16 & 0xFF) << 15 | (header & 0x7FFF) : 0;
}

// Passes over rows of blocks, and answers their bytes.
Result<size_t> WalkBlockRows(uint32_t header, CodeStream& stream, int columns, int rows) {
  // Frames with such a header can be drawn from the top but not walked, so neither measured by
  // their codes nor entered halfway.
  if (header >> 24 >= kPackedLengthHeader) return Status::CodecError;
  size_t total = 0;
  for (int row = 0; row < rows; ++row) {
    // A loader's refusal fails the walk as damaged data would.
    const Result<ByteSpan> codes = stream.next(columns * kMaxBlockBytes);
    const std::optional<size_t> size = codes ? MeasureBlockRow(*codes, columns) : std::nullopt;
    if (!size) return Status::CodecError;
    stream.data += *size;
    total += *size;
  }
  return total;
}

// The twofold flag alone is not enough, since the host may do the scaling itself; the codec then
// draws at single size.
bool DrawsDoubled(const DecompressBandParams& params) {
  return (params.scalingFlags & DecompressBandParams::kScaledTwofold) &&
         !(params.scalingFlags & DecompressBandParams::kScalingIsTheHosts);
}

// A picture that is not made of whole blocks is as wide as its source rectangle, when that fills the
// destination.
int DrawnWidth(const DecompressBandParams& params, int rows) {
  // `rows` are those of the band, so a last band of 6 rows makes the picture count as ragged even
  // when its width is a multiple of four. Eight-bit pixels qualify only with dithering, and
  // doubled drawing never does.
  const int width = ImageDescriptionOf(params.description).width;
  const PixelMapRecord& map = params.destination;
  const bool ragged = rows % kBlockSize != 0 || width % kBlockSize != 0;
  const bool inFullColor = map.pixelSize == 16 || map.pixelSize == 32 ||
                           (map.pixelSize == 8 && (params.transferMode & kDitherMode));
  const bool fills =
      params.sourceRect.width() == map.bounds.width() && params.sourceRect.height() == map.bounds.height();
  return ragged && !DrawsDoubled(params) && inFullColor && fills ? params.sourceRect.width() : width;
}

// Prepares what all bands of the frame share: the decoder, the dither table, the end of the data
// and the reading position. The header has to be read first, as the end and the walk to a later
// start line depend on it.
Status BeginFrame(RpzaCodecGlobals& globals, const DecompressBandParams& params, FrameDecodeRecord& frame) {
  auto& band = frame.state<RpzaBandState>();
  CodeStream stream{frame.data, EndOf(frame.data, params.bufferSize, frame.loader), frame.loader};
  KV_TRY_ASSIGN(const uint32_t header, stream.readHeader());
  // With neither a buffer size nor a loader, the header's own length bounds the frame. One too
  // short to cover the header is ignored.
  if (!stream.end && !stream.loader && StatedLength(header) >= kHeaderSize)
    stream.end = frame.data + StatedLength(header);

  const PixelFormat format = params.destination.pixelFormat;
  band.decoder = SelectRowDecoder(format, DrawsDoubled(params));
  if (!band.decoder) return Status::CodecError;
  constexpr uint32_t kColorsMayDiffer = kNewDepth | kNewTransform | kNewColorTable | kNewDestination;
  // The table lives in the globals and serves later frames, so it is built again only when the
  // colours may have changed or none exists yet.
  if (format == kIndexed8 && ((params.conditionFlags & kColorsMayDiffer) || !globals.dither.entries())) {
    KV_TRY(globals.dither.build(params.destination.colorTable));
  }

  if (params.startLine != 0) {
    KV_TRY(WalkBlockRows(header, stream, BlocksOf(ImageDescriptionOf(params.description).width),
                         params.startLine / kBlockSize)
               .status());
  }
  frame.data = stream.data;
  band.dataEnd = stream.end;
  return Status::Ok;
}

}  // namespace

Status RpzaGetCompressedSize(Handle description, const uint8_t* data, int32_t bufferSize,
                             const DataLoader* loader, uint32_t* size) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
  if (!size || !data || !image) return Status::BadParameter;
  CodeStream stream{data, nullptr, loader ? *loader : DataLoader()};
  // The size bounds the first piece even if a loader follows, so that the header is checked
  // against it. After that EndOf lifts the bound where a loader supplies the rest.
  stream.end = bufferSize > 0 ? data + bufferSize : nullptr;
  KV_TRY_ASSIGN(const uint32_t header, stream.readHeader(false));
  stream.end = EndOf(data, bufferSize, stream.loader);
  *size = StatedLength(header);
  // A stated length is taken as it is; only without one are all the rows walked.
  if (*size != 0) return Status::Ok;

  KV_TRY_ASSIGN(const size_t walked,
                WalkBlockRows(header, stream, BlocksOf(image->width), BlocksOf(image->height)));
  *size = static_cast<uint32_t>(kHeaderSize + walked);
  return Status::Ok;
}

uint64_t RpzaLeastBytes(const RpzaCodecGlobals&, const ImageFormatDescription& image) {
  const auto blocks = [](int pixels) { return static_cast<uint64_t>(BlocksOf(std::max(pixels, 0))); };
  // A skip code is one byte and covers at most kMaxRun blocks. A picture of 1000 by 8 has 2 rows
  // of 250 blocks, and the division rounds up within each row.
  return kHeaderSize + blocks(image.height) * ((blocks(image.width) + kMaxRun - 1) / kMaxRun);
}

Status RpzaPreflight(RpzaCodecGlobals& globals, DecompressBandParams& params) {
  CodecCapabilityRecord& capabilities = *params.capabilities;
  AskForWholeBlocks(params.description, capabilities);
  if (DrawsDoubled(params)) capabilities.flags |= CodecCapabilityRecord::kScales;

  // A caller who wants it dithered with care gets full colour, for the host to dither.
  const bool leavesDitherToHost =
      params.transferMode == kDitherMode && params.accuracy > static_cast<int32_t>(kNormalQuality);
  // A table that cannot be built is no error: canDither stays false and indexed pixels are left
  // out of the offer.
  bool canDither = false;
  if (params.destination.pixelSize == 8 && !leavesDitherToHost) {
    canDither = globals.dither.build(params.destination.colorTable) == Status::Ok;
    capabilities.flags |= CodecCapabilityRecord::kDithers;
  }

  const auto offer = [&](std::initializer_list<PixelFormat> formats) {
    return OfferDestinationFormats(globals, params, formats);
  };
  const PixelFormat wanted = params.destination.format();
  // A wanted format that the decoder can write is offered first, beside one of the other depth.
  // For the rest the offer starts with full colour.
  if (wanted == kArgb || wanted == kBgra || wanted == kAbgr || wanted == kRgba)
    return offer({wanted, kRgb555});
  if (wanted == kRgb555 || wanted == kRgb555Little || wanted == kRgb565Little) return offer({wanted, kArgb});
  return canDither ? offer({kArgb, kRgb555, kIndexed8}) : offer({kArgb, kRgb555});
}

Status RpzaBeginBand(RpzaCodecGlobals& globals, DecompressBandParams& params, FrameDecodeRecord& frame) {
  const int rows = params.stopLine - params.startLine;
  if (rows <= 0) return Status::BadParameter;
  // Later bands go on with the decoder, the end of data and the position that the first one left
  // in the frame.
  if (params.conditionFlags & kFirstBand) KV_TRY(BeginFrame(globals, params, frame));

  auto& band = frame.state<RpzaBandState>();
  if (!band.decoder) return Status::CodecError;
  const int scale = DrawsDoubled(params) ? 2 : 1;
  band.blockSide = scale * kBlockSize;
  band.columns = BlocksOf(DrawnWidth(params, rows));
  band.rows = BlocksOf(rows);
  // Measured to the edge of the pixel map, not of the destination rectangle, since blocks may
  // reach past the picture.
  band.roomAcross = params.destination.bounds.right - params.destinationRect.left;
  band.roomDown = params.destination.bounds.bottom - params.destinationRect.top - scale * params.startLine;
  return Status::Ok;
}

// Draws the rows of blocks in order, as each row's codes begin where the last one's ended.
Status RpzaDrawBand(RpzaCodecGlobals& globals, FrameDecodeRecord& frame) {
  const auto& band = frame.state<RpzaBandState>();
  const PlaneView<uint8_t> destination{frame.destination, frame.rowBytes};
  CodeStream stream{frame.data, band.dataEnd, frame.loader};
  for (int row = 0; row < band.rows; ++row) {
    KV_TRY_ASSIGN(const ByteSpan codes, stream.next(band.columns * kMaxBlockBytes));
    const int top = row * band.blockSide;
    // The room below shrinks with each row, and the painter clips to it. Codes for clipped blocks
    // are still consumed, which keeps the position right for the next row.
    stream.data +=
        band.decoder(codes, band.columns, destination.window(0, top, band.roomAcross, band.roomDown - top),
                     globals.dither.entries());
    KV_TRY(frame.progress.report(ProgressPhase::Update, FixedDivide(row, band.rows)));
  }
  // Stored for the next band, and only when every row has been drawn.
  frame.data = stream.data;
  return Status::Ok;
}

}  // namespace kv::rpza
