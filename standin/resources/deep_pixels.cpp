// The decompressors of 16-bit-per-component images and of 4:4:4:4 component video.
#include "standin/component_manager/registry.h"
#include "standin/image_compression/codecs.h"

namespace kv::standin {
namespace {

using namespace pixel_format;
using Info = CodecInfoRecord;

// One entry point serves four components, which differ in the pixel format they are registered
// for.
constexpr char kSixteenDeep[] = "SixteenDeep_CDComponentDispatch";
// Likewise shared, by the two 4:4:4:4 formats.
constexpr char kComponentVideo[] = "r408_CDComponentDispatch";

// The pixel format becomes the component's subtype, which tells apart the components that share an
// entry point. `name` goes into both the registration and the codec information.
LibraryComponent Decompressor(const char* entry, PixelFormat format, int16_t infoId, const char* name,
                              uint32_t depth) {
  return {entry, {{kImageDecompressorType, format, kMakerCode}, name, {CodecInfo(infoId, name, depth)}}};
}

// Each component has its own information id. Formats with an alpha channel declare 32-bit depth,
// and plain gray declares 8-bit gray.
const LibraryComponent kComponents[] = {
    Decompressor(kSixteenDeep, kGray16, -19060, "16-bit Gray", Info::kGray8),
    Decompressor(kSixteenDeep, kAlphaGray32, -19061, "16-bit Gray with Alpha", Info::kDepth32),
    Decompressor(kSixteenDeep, kRgb48, -19062, "16-bit RGB", Info::kDepth24),
    Decompressor(kSixteenDeep, kArgb64, -19063, "16-bit ARGB", Info::kDepth32),
    Decompressor(kComponentVideo, kR408, -18076, "Render 4:4:4:4", Info::kDepth32),
    Decompressor(kComponentVideo, kV408, -18075, "Component 4:4:4:4", Info::kDepth32),
};

}  // namespace
}  // namespace kv::standin
