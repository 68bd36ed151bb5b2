// The decoder of JPEG images and Motion-JPEG frames, on the platform's JPEG reader. Format B is transcoded to
// format A first. A frame that does not read whole, in either field, or does not fill its picture, is refused
// as damaged.
#include <algorithm>

#include "base/scope_exit.h"
#include "image_codecs/jpeg/jpeg_format.h"
#include "platform/platform.h"
#include "standin/components/picture_decoder.h"
#include "standin/graphics/pixels.h"

namespace kv::standin {
namespace {

constexpr int kPixelBytes = 4;

// From the field header, which the APP1 segment with its tag holds; 0 for a frame of one field.
size_t SecondFieldOffset(ByteSpan frame) {
  ByteReader in(frame);
  in.skip(2);
  while (in.byte() == jpeg::kMarkerPrefix && in.byte() >= jpeg::kApp0) {
    if (const auto header = jpeg::MjpegFieldHeader::Read(in.bytes(in.big<uint16_t>() - size_t{2})))
      return header->nextField;
  }
  return 0;
}

class JpegDecoder {
 public:
  // What a frame's data must hold for its size is the structure check's to say, by the scans that it codes:
  // arithmetic coding can code a block in less than a bit.
  static uint64_t LeastBytes(const ImageFormatDescription&) { return 0; }

  Result<Surface> decode(Handle description, ByteSpan frame) {
    if (ImageDescriptionOf(description).codecType != jpeg::kFormatB) return decodeFormatA(description, frame);

    OwnedTranscodeSequence transcoder;
    OwnedHandle transcoded;
    KV_TRY(HostBeginImageTranscodeSequence(transcoder.out(), description, jpeg::kFormatA, transcoded.out(),
                                           nullptr, 0));
    uint8_t* data = nullptr;
    int32_t size = 0;
    KV_TRY(HostTranscodeFrame(transcoder, frame.data(), static_cast<int32_t>(frame.size()), &data, &size));
    const ScopeExit dispose([&] { Ignore(HostDisposeTranscodedFrameData(transcoder, data)); });
    return decodeFormatA(description, {data, static_cast<size_t>(size)});
  }

 private:
  // The picture is made once a field has read whole at its size, so that a damaged frame costs no memory of
  // the size that it claims.
  Result<Surface> decodeFormatA(Handle description, ByteSpan frame) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);

    if (const size_t second = SecondFieldOffset(frame); second == 0) {
      KV_TRY(decodeField(frame, image, 0, 1));
    } else {
      constexpr uint8_t kBottomFieldFirst = 6;
      const Result<FieldInfo> fields = ImageProperty<FieldInfo>(description, "fiel"_4cc);
      const int firstRow = fields && fields->detail == kBottomFieldFirst ? 1 : 0;
      KV_TRY(decodeField(frame, image, firstRow, 2));
      KV_TRY(decodeField(frame.subspan(std::min(second, frame.size())), image, 1 - firstRow, 2));
    }
    return Surface::Of({picture_.row(0), picture_.stride(), image.width, image.height}, pixel_format::kRgba);
  }

  Status decodeField(ByteSpan stream, const ImageFormatDescription& image, int firstRow, int rowStep) {
    const int width = image.width;
    const int height = image.height;
    KV_TRY_ASSIGN(const RgbaImage field, reader_.read(stream, width, height));
    // Two fields without their field header read as one of half the height.
    const int rowsToFill = (height - firstRow + rowStep - 1) / rowStep;
    if (field.width != width || field.height < rowsToFill) return Status::BadCodecData;
    if (picture_.width() != kPixelBytes * width || picture_.height() != height)
      picture_ = Plane<uint8_t>(kPixelBytes * width, height);
    const size_t rowBytes = size_t{kPixelBytes} * width;
    for (int y = 0; y < field.height && firstRow + y * rowStep < height; ++y)
      std::copy_n(field.pixels + y * rowBytes, rowBytes, picture_.row(firstRow + y * rowStep));
    return Status::Ok;
  }

  JpegReader reader_;
  Plane<uint8_t> picture_;
};

const BuiltInComponent kComponents[] = {
    PictureDecoderComponent<JpegDecoder>(jpeg::kStillType, "JPEG"),
    PictureDecoderComponent<JpegDecoder>(jpeg::kFormatA, "Motion-JPEG A"),
    PictureDecoderComponent<JpegDecoder>(jpeg::kFormatB, "Motion-JPEG B"),
    PictureDecoderComponent<JpegDecoder>("avr "_4cc, "Motion-JPEG (avr)"),
    PictureDecoderComponent<JpegDecoder>("dmb1"_4cc, "Motion-JPEG (dmb1)"),
};

}  // namespace
}  // namespace kv::standin
