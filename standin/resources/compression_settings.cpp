/*
 * Declares the standard settings components for image compression and for video, each with the
 * string lists that hold its texts.
 */
#include "host/std_compression.h"
#include "standin/component_manager/registry.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// `ReadIndexedString` finds strings by position, counted from 1, so the empty ones must stay: they
// keep "Least" at 3 in the first list and "Frame reordering" at 17 in the second.
const LibraryComponent kImageSettings(
    "StdCComponentDispatch",
    {{kStdCompressionType, kStdImageSubtype, kMakerCode},
     "Standard Image Compression",
     {StringList(-19069, {"", "", "Least", "Low", "Medium", "High", "Best"}),
      StringList(-19070, {"Compressor: ^0", "Quality: ^0", "Frame rate: ^0", "Key frame rate: ^0",
                          "Data rate: ^0 KB/s", "Data rate: ^0 kbit/s", "Depth: ^0", "", "", "", "", "", "",
                          "", "", "", "Frame reordering", "Multi-pass encoding"}),
      StringList(-19071, {"Best Depth", "(-", "Color", "Grayscale", "Black and White", "4 Grays", "4 Colors",
                          "16 Grays", "16 Colors", "256 Grays", "256 Colors", "Thousands of Colors",
                          "Millions of Colors", "Millions of Colors with Alpha"})}});

// Here the list has no gaps: "Width:" is string 1 and "Height:" is string 2.
const LibraryComponent kVideoSettings("StdVideo_ComponentDispatch",
                                      {{kStdCompressionType, kStdVideoSubtype, kMakerCode},
                                       "Standard Video Settings",
                                       {StringList(-18570, {"Width:", "Height:"})}});

}  // namespace
}  // namespace kv::standin
