/*
 * Defines the components of two image compressors. Each is given by the name of its entry point, a
 * description made of type, subtype and maker, a display name and a list of resources.
 */
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/image_compression/codecs.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// Both codecs pass these flags, so a change here alters what each of them declares.
constexpr uint32_t kFlags = CodecInfoRecord::kTemporal | CodecInfoRecord::kLimitsDataRate;

const LibraryComponent kH261("H261_CComponentDispatch",
                             {{kImageCompressorType, "h261"_4cc, kMakerCode},
                              "H.261",
                              {CodecInfo(-19090, "H.261", CodecInfoRecord::kDepth24, kFlags)}});

// The strings name the three sizes in the order of the radio buttons, CIF, QCIF and SQCIF. A size
// added to or moved in one list needs the same change in the other.
const LibraryComponent kH263("H263_CComponentDispatch",
                             {{kImageCompressorType, "h263"_4cc, kMakerCode},
                              "H.263",
                              {CodecInfo(-19104, "H.263", CodecInfoRecord::kDepth24, kFlags),
                               Dialog(-19127, "H.263 Options",
                                      {Button("OK"), Button("Cancel"), CheckBox("Scale the image to"),
                                       RadioButton("CIF (352 x 288)"), RadioButton("QCIF (176 x 144)"),
                                       RadioButton("SQCIF (128 x 96)"), CheckBox("Cycle intra macroblocks")}),
                               StringList(-19129, {"Scaled to: ^0", "CIF", "QCIF", "SQCIF",
                                                   "Cycles intra macroblocks"})}});

}  // namespace
}  // namespace kv::standin
