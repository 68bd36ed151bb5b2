/*
 * Defines five JPEG compressors, which share an entry point and differ in type, name and codec
 * info id, and two transcoders between Motion-JPEG A and B, with an entry point for each
 * direction. One helper builds the compressors, so each has the same options dialogs and strings.
 */
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/image_compression/codecs.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

Resource OptionsDialog(int16_t id, bool withFields, bool withRtp) {
  ItemTemplates items{
      Button("OK"),       Button("Cancel"),     Label("Fields"),          RadioButton("One"),
      RadioButton("Two"), Label("First field"), RadioButton("Even rows"), RadioButton("Odd rows")};
  // Blanks the items after OK and Cancel but does not remove them, so the check boxes below are
  // items 9 and 10 with or without the fields.
  if (!withFields) std::fill(items.begin() + 2, items.end(), UserItem());
  // Must follow the fill, which runs to the end of the list and would blank these two as well.
  if (withRtp) items.insert(items.end(), {CheckBox("Keep to RFC 2435"), CheckBox("No restart markers")});
  return Dialog(id, "JPEG Options", items);
}

// The dialogs offer the check boxes alone, both groups, or the fields alone, each under its own
// id.
LibraryComponent Compressor(FourCC type, int16_t infoId, const char* name) {
  return {"JPEG_CComponentDispatch",
          {{kImageCompressorType, type, kMakerCode},
           name,
           {CodecInfo(infoId, name, CodecInfoRecord::kDepth24 | CodecInfoRecord::kGray8),
            OptionsDialog(-19115, false, true), OptionsDialog(-19125, true, true),
            OptionsDialog(-19128, true, false),
            StringList(-19130, {"Fields: ^0", "First field: ^0", "even rows", "odd rows", "RFC 2435",
                                "RFC 2435 without restart markers"})}}};
}

const LibraryComponent kComponents[] = {
    Compressor("jpeg"_4cc, -19131, "JPEG"),
    Compressor("mjpa"_4cc, -19113, "Motion-JPEG A"),
    Compressor("mjpb"_4cc, -19112, "Motion-JPEG B"),
    Compressor("avr "_4cc, -19110, "Motion-JPEG (avr)"),
    Compressor("dmb1"_4cc, -19108, "Motion-JPEG (dmb1)"),
    {"MJPEGATOBTranscoderComponentDispatch",
     {{kImageTranscoderType, "mjpa"_4cc, "mjpb"_4cc}, "Motion-JPEG A to B"}},
    {"MJPEGBTOATranscoderComponentDispatch",
     {{kImageTranscoderType, "mjpb"_4cc, "mjpa"_4cc}, "Motion-JPEG B to A"}},
};

}  // namespace
}  // namespace kv::standin
