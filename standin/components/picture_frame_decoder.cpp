// The decompressor of frames that are pictures.
#include "host/offscreen_world.h"
#include "host/pictures.h"
#include "standin/components/picture_decoder.h"

namespace kv::standin {
namespace {

class PictureFrameDecoder {
 public:
  // One drawing operation can fill a picture of any size.
  static uint64_t LeastBytes(const ImageFormatDescription&) { return 0; }

  Result<Surface> decode(Handle description, ByteSpan frame) {
    const Rect bounds = ImageDescriptionOf(description).bounds();
    KV_TRY_ASSIGN(const OwnedHandle picture, NewHandleFrom(frame));
    KV_TRY_ASSIGN(world_, NewWorld(pixel_format::kArgb, bounds));
    EraseWorld(world_);
    const CurrentPort port(world_);
    KV_TRY(HostDrawPicture(picture, bounds));
    return Surface::Of(PixelMapOf(world_));
  }

 private:
  OwnedWorld world_;
};

const BuiltInComponent kComponent =
    PictureDecoderComponent<PictureFrameDecoder>(kPictureCodecType, "Picture");

}  // namespace
}  // namespace kv::standin
