// The JPEG compressor's instance record, and the routines that lie outside its main file. One entry serves
// still images ('jpeg') and the Motion-JPEG types ('mjpa', 'mjpb', 'avr ' and 'dmb1').
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/dialogs.h"
#include "host/image_codec.h"
#include "image_codecs/jpeg/jpeg_encoder.h"

namespace kv::jpeg {

// How far the stream keeps to the RTP payload format of RFC 2435.
enum class RtpMode : uint8_t { Off, WithRestarts, WithoutRestarts };

// What the dialog shows.
struct JpegOptions {
  uint8_t fieldCount = 2;
  bool evenRowsFirst = true;
  RtpMode rtpMode = RtpMode::Off;
};

struct JpegCompressorGlobals {
  bool hasFields() const { return subtype != kStillType; }
  bool offersFieldOptions() const { return subtype == kFormatA || subtype == kFormatB; }
  bool offersRtp() const { return subtype == kFormatA || subtype == kStillType; }

  ComponentInstance self;
  FourCC subtype = 0;

  JpegOptions options;
  std::vector<uint8_t> colorProfile;
  std::vector<uint8_t> exif;
  std::vector<uint8_t> quantTableSegments;

  std::optional<Sampling> sampling;  // none lets the quality decide
  uint16_t restartInterval = 0;
  std::array<std::optional<QuantTable>, 2> customQuantTables;
  JpegHuffmanTables huffmanTables;

  JpegEncoder encoder;
};

Status JpegGetSettings(JpegCompressorGlobals& globals, Handle settings);
Status JpegSetSettings(JpegCompressorGlobals& globals, Handle settings);
Status JpegRequestSettings(JpegCompressorGlobals& globals, Handle settings, const Rect*,
                           ModalFilterProc filter);
Status JpegGetSettingsAsText(JpegCompressorGlobals& globals, Handle* text);

Status JpegSetSampling(JpegCompressorGlobals& globals, uint16_t across, uint16_t down, uint16_t cbAcross,
                       uint16_t cbDown, uint16_t crAcross, uint16_t crDown);
Status JpegSetRestartInterval(JpegCompressorGlobals& globals, uint16_t mcus);
Status JpegSetHuffmanTable(JpegCompressorGlobals& globals, uint16_t table, bool isDc, const uint8_t* counts,
                           const uint8_t* symbols);
Status JpegSetQuantTable(JpegCompressorGlobals& globals, uint16_t table, const uint8_t* values);

Status JpegExtractAndCombineFields(JpegCompressorGlobals& globals, uint32_t flags, const uint8_t* data1,
                                   int32_t size1, Handle description1, const uint8_t* data2, int32_t size2,
                                   Handle description2, uint8_t* data, int32_t* size, Handle description);

}  // namespace kv::jpeg
