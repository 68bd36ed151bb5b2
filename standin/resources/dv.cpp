/*
 * Declares a compressor and a decompressor for each of three DV variants. Both halves of a pair
 * are built from the same variant, and the compressor also gets the resources of its options
 * dialog.
 */
#include "dv/common/dv_format.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/image_compression/codecs.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

// Compressor and decompressor differ only in `type`; the subtype and the information id come from
// the variant, so the two always agree.
Registration Codec(FourCC type, const dv::DvVariant& variant, const char* name) {
  return {{type, variant.codecType, kMakerCode},
          name,
          {CodecInfo(variant.codecInfoId, name, CodecInfoRecord::kDepth24)}};
}

// Adds the options dialog, its menus and its summary strings. The two popups are built once
// because the dialog and the separate item list both hold them and must match.
Registration WithSettings(Registration compressor) {
  constexpr int16_t kDialogId = -19110;
  const ItemTemplate scan = Popup(0, "Scan mode:"), aspect = Popup(0, "Aspect ratio:");
  compressor.resources.insert(
      compressor.resources.end(),
      {Dialog(kDialogId, "DV Options", {Button("OK"), Button("Cancel"), scan, aspect}),
       ItemList(kDialogId, {scan, aspect}, "dito"_4cc), Menu(-19121, {"Interlaced", "Progressive"}),
       Menu(-19122, {"4:3", "16:9"}),
       StringList(-19113, {"Scan mode: interlaced", "Scan mode: progressive", "Aspect ratio: 4:3",
                           "Aspect ratio: 16:9"})});
  return compressor;
}

struct DvCodec {
  DvCodec(const dv::DvVariant& variant, const char* name)
      : compressor("DVC_CComponentDispatch", WithSettings(Codec(kImageCompressorType, variant, name))),
        decompressor("DVC_DComponentDispatch", Codec(kImageDecompressorType, variant, name)) {}

  LibraryComponent compressor;
  LibraryComponent decompressor;
};

// Three variants make six components in all.
const DvCodec kCodecs[] = {
    {dv::kDv525, "DV - NTSC"}, {dv::kDv625, "DV - PAL"}, {dv::kDvPro625, "DV - PAL 4:1:1"}};

}  // namespace
}  // namespace kv::standin
