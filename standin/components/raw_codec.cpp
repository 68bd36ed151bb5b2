// Uncompressed frames: 'raw ' holds the classic format of its depth in rows padded to four bytes, and any
// other pixel format serves as its own codec type.
#include <cstring>

#include "base/byte_writer.h"
#include "base/numeric.h"
#include "standin/components/picture_decoder.h"

namespace kv::standin {
namespace {

constexpr char kName[] = "None";
constexpr int16_t kInfoId = 128;

struct RawCompressor {
  ComponentInstance self;
};

// Rounds a row up to a multiple of four bytes: five pixels of 24 bits take 15 bytes and are stored
// as 16. GetMaxSize and BandCompress both depend on this, so the promised size matches what is
// written.
size_t PaddedRowBytes(int depth, int width) {
  return RoundUp(PackedRowBytes(depth, width), 4);
}

Status GetCodecInfo(RawCompressor& globals, CodecInfoRecord* info) {
  if (!info) return Status::BadParameter;
  // The answer is the record that was registered along with kCompressor, copied byte for byte. It
  // has to stay the first of that component's resources.
  std::memcpy(static_cast<void*>(info), RegistrationOf(globals.self)->resources.front().data.data(),
              sizeof *info);
  return Status::Ok;
}

// Each result is optional, and a null pointer means that the caller does not want it. The spatial
// quality is lossless whatever was asked for, since the pixels are only copied.
Status GetCompressionTime(PixelMapHandle, const Rect*, int16_t, uint32_t* spatialQuality,
                          uint32_t* temporalQuality, uint32_t* time) {
  if (spatialQuality) *spatialQuality = kLosslessQuality;
  if (temporalQuality) *temporalQuality = 0;
  if (time) *time = 0;
  return Status::Ok;
}

Status GetMaxSize(PixelMapHandle, const Rect* rect, int16_t depth, uint32_t, int32_t* size) {
  // The product is formed in 64 bits and compared before it is narrowed. A picture of 20000 by
  // 30000 at 32 bits needs 2,400,000,000 bytes, which an int32_t cannot hold, and is refused.
  const uint64_t bytes = uint64_t{PaddedRowBytes(depth, rect->width())} * rect->height();
  if (bytes > INT32_MAX) return Status::BadParameter;
  *size = static_cast<int32_t>(bytes);
  return Status::Ok;
}

Status PreCompress(CompressBandParams& params) {
  // Asks for source pixels in the depth of the description, because BandCompress copies rows as
  // they are and cannot convert them.
  params.capabilities->wantedPixelSize = ImageDescriptionOf(params.description).depth;
  return Status::Ok;
}

Status BandCompress(CompressBandParams& params) {
  ImageFormatDescription& image = ImageDescriptionOf(params.description);
  const size_t packed = PackedRowBytes(image.depth, image.width);
  const PlaneView<uint8_t> source = PixelsOf(params.source);
  ByteWriter out({params.data, static_cast<size_t>(params.bufferSize)});
  // The source's rows may lie further apart than their pixels need, so each is copied on its own,
  // followed by zero to three bytes of padding. The writer is bounded by the caller's buffer, and
  // one test after the loop covers every write.
  for (int y = 0; y < image.height; ++y)
    out.bytes({source.row(y), packed}).fill(PaddedRowBytes(image.depth, image.width) - packed);
  if (!out.ok()) return Status::CodecSpoolError;
  image.dataSize = static_cast<uint32_t>(out.size());
  params.similarity = 0;
  return params.flush.hand(params.data, out.size());
}

// clang-format off
constexpr auto kRoutines = RoutineTable<RawCompressor>(
    On<ComponentOpen, OpenWithInstanceStorage<RawCompressor>>,
    On<ComponentClose, CloseFreeInstanceStorage<RawCompressor>>,
    On<ImageCodecGetCodecInfo, GetCodecInfo>,
    On<ImageCompressorGetCompressionTime, GetCompressionTime>,
    On<ImageCompressorGetMaxCompressionSize, GetMaxSize>,
    On<ImageCompressorPreCompress, PreCompress>,
    On<ImageCompressorBandCompress, BandCompress>);
// clang-format on

class RawDecoder {
 public:
  // Nothing beyond the bound of every decoded frame: a frame too short for its rows is damaged data, which
  // `decode` answers before it draws anything.
  static uint64_t LeastBytes(const ImageFormatDescription&) { return 0; }

  // The surface points into the frame's own bytes, with no copy, so it is good only while the
  // caller keeps the frame.
  Result<Surface> decode(Handle description, ByteSpan frame) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);
    // For 'raw ' the depth doubles as the pixel format; any other codec type is itself the format.
    const PixelFormat format = image.codecType == kRawImageType ? image.depth : image.codecType;
    // The row length comes from the size of the frame, not from the padding rule, so frames with
    // either kind of row are read. Three rows of five 24-bit pixels may come as 48 bytes, 16 a
    // row, or as 45 bytes, 15 a row.
    const size_t rowBytes = frame.size() / image.height;
    if (BitsPerPixel(format) == 0) return Status::UnsupportedSource;
    if (rowBytes < PackedRowBytes(format, image.width)) return Status::BadCodecData;
    // The color table is held in a member because the surface that is returned still needs it
    // after this call.
    if (IsIndexed(format)) KV_TRY(HostGetImageDescriptionColorTable(description, colors_.out()));
    return Surface::Of({frame.data(), static_cast<ptrdiff_t>(rowBytes), image.width, image.height}, format,
                       colors_);
  }

 private:
  OwnedColorTable colors_;
};

constexpr uint32_t kEveryDepth = 0x7FF;

const BuiltInComponent kCompressor(DispatchComponentCall<kRoutines>,
                                   {{kImageCompressorType, kRawImageType, kMakerCode},
                                    kName,
                                    {CodecInfo(kInfoId, kName, kEveryDepth)}});

// The formats that the library has decompressors for are left to those.
const bool kDecodersDeclared = [] {
  using namespace pixel_format;
  for (const FourCC type :
       {kRawImageType, kRgb555Little, kRgb565Little, kBgr24, kBgra, kAbgr, kRgba, k2vuy, kYuvs, kYuvu}) {
    // The object made here is dropped at once, so the declaration has to outlast it. The loop runs
    // while the program's static objects are initialized.
    PictureDecoderComponent<RawDecoder>(type, kName);
  }
  return true;
}();

}  // namespace
}  // namespace kv::standin
