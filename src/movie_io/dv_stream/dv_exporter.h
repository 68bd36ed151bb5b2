// The DV stream exporter: whole DV frames, one after the other, with the sound inside them.
#pragma once

#include "host/foundation.h"
#include "host/image_codec.h"
#include "movie_io/common/exporter.h"
#include "movie_io/dv_stream/stream_format.h"

namespace kv::dv {

struct DvExporterGlobals : HelpedExporterGlobals {
  StreamFormat stream;
  UnsignedFixed sampleRate = 32000u << 16;
  OwnedObject propertyDictionary;  // made when it is first asked for
};

inline bool HasDv50Compressor() {
  return static_cast<bool>(HostFindNextComponent({}, {kImageCompressorType, kDv50Codec525, kMakerCode}));
}

// Whether frames are to go through image sequences rather than sessions.
bool CompressesWithSequences(const DvExporterGlobals& globals);

Status GetDvExportPropertyInfo(FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size,
                               uint32_t* flags);
Status GetDvExportProperty(DvExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           void* value, uint32_t* sizeUsed);
Status SetDvExportProperty(DvExporterGlobals& globals, FourCC propertyClass, FourCC id, uint32_t size,
                           const void* value);

Status RunDvExportDialog(DvExporterGlobals& globals, Movie, Track, TimeValue, TimeValue, bool* cancelled);

}  // namespace kv::dv
