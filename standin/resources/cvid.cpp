/*
 * Declares the compressor for 'cvid' images, with a codec information resource that gives its
 * depths and abilities.
 */
#include "standin/component_manager/registry.h"
#include "standin/image_compression/codecs.h"

namespace kv::standin {
namespace {

using Info = CodecInfoRecord;

// Used for both the component and its codec information, so the two names can't differ.
constexpr char kName[] = "Vector Quantizer";

const LibraryComponent kCompressor("VQ_CComponentDispatch",
                                   {{kImageCompressorType, "cvid"_4cc, kMakerCode},
                                    kName,
                                    {CodecInfo(-19125, kName, Info::kDepth8 | Info::kDepth24 | Info::kGray8,
                                               Info::kTemporal | Info::kLimitsDataRate)}});

}  // namespace
}  // namespace kv::standin
