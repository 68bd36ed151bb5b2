/*
 * Defines two transcoders between raw pixels and bottom-up RGB. They share one entry point, and
 * the swapped type codes tell the directions apart.
 */
#include "host/image_codec.h"
#include "standin/component_manager/registry.h"

namespace kv::standin {
namespace {

constexpr char kEntry[] = "RGBUtoRawTranscoderComponentDispatch";

const LibraryComponent kToBottomUp(kEntry, {{kImageTranscoderType, kRawImageType, "WRAW"_4cc},
                                            "Raw to bottom-up RGB"});
const LibraryComponent kToRaw(kEntry,
                              {{kImageTranscoderType, "WRAW"_4cc, kRawImageType}, "Bottom-up RGB to raw"});

}  // namespace
}  // namespace kv::standin
