// The decoder of JPEG images and Motion-JPEG frames, on stb_image. Format B is transcoded to format A first.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

#include <algorithm>
#include <memory>

#include "base/scope_exit.h"
#include "image_codecs/jpeg/jpeg_format.h"
#include "standin/components/picture_decoder.h"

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
  Result<Surface> decodeFormatA(Handle description, ByteSpan frame) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);
    if (picture_.width() == 0) picture_ = Plane<uint8_t>(kPixelBytes * image.width, image.height);

    if (const size_t second = SecondFieldOffset(frame); second == 0) {
      KV_TRY(decodeField(frame, 0, 1));
    } else {
      constexpr uint8_t kBottomFieldFirst = 6;
      const Result<FieldInfo> fields = ImageProperty<FieldInfo>(description, "fiel"_4cc);
      const int firstRow = fields && fields->detail == kBottomFieldFirst ? 1 : 0;
      KV_TRY(decodeField(frame, firstRow, 2));
      KV_TRY(decodeField(frame.subspan(std::min(second, frame.size())), 1 - firstRow, 2));
    }
    return Surface::Of({picture_.row(0), picture_.stride(), image.width, image.height}, pixel_format::kRgba);
  }

  Status decodeField(ByteSpan stream, int firstRow, int rowStep) {
    const auto size = static_cast<int>(stream.size());
    int width = 0;
    int height = 0;
    if (!stbi_info_from_memory(stream.data(), size, &width, &height, nullptr)) return Status::BadCodecData;
    if (kPixelBytes * width != picture_.width() || height > picture_.height()) return Status::BadCodecData;
    const std::unique_ptr<uint8_t, void (*)(void*)> pixels(
        stbi_load_from_memory(stream.data(), size, &width, &height, nullptr, kPixelBytes), stbi_image_free);
    if (!pixels) return Status::BadCodecData;

    for (int y = 0; y < height && firstRow + y * rowStep < picture_.height(); ++y) {
      std::copy_n(pixels.get() + y * picture_.stride(), picture_.width(),
                  picture_.row(firstRow + y * rowStep));
    }
    return Status::Ok;
  }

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
