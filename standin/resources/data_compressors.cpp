/*
 * Declares two data compressors, MLZ and zlib, which share a component type and differ in subtype
 * and entry point.
 */
#include "host/data_codec.h"
#include "standin/component_manager/registry.h"

namespace kv::standin {
namespace {

const LibraryComponent kMlz("MLZCompressorComponentDispatch",
                            {{kDataCompressorType, "mlz "_4cc, kMakerCode}, "MLZ"});
const LibraryComponent kZlib("zlibCompressorComponentDispatch",
                             {{kDataCompressorType, "zlib"_4cc, kMakerCode}, "zlib"});

}  // namespace
}  // namespace kv::standin
