/*
 * Defines a compressor and a decompressor for one image format. One helper builds both, so they
 * differ in nothing but the component type.
 */
#include "standin/component_manager/registry.h"
#include "standin/image_compression/codecs.h"

namespace kv::standin {
namespace {

LibraryComponent RpzaAs(FourCC componentType) {
  constexpr char kName[] = "Block Colour";
  return {"RPZA_CDComponentDispatch",
          {{componentType, "rpza"_4cc, kMakerCode},
           kName,
           {CodecInfo(-19129, kName, CodecInfoRecord::kDepth16, CodecInfoRecord::kTemporal)}}};
}

const LibraryComponent kComponents[] = {RpzaAs(kImageCompressorType), RpzaAs(kImageDecompressorType)};

}  // namespace
}  // namespace kv::standin
