// How a video source is to be written, as the source and its exporter say.
#pragma once

#include <array>
#include <cstdint>

#include "host/std_compression.h"
#include "host/std_image_compression.h"
#include "movie_io/engine/track_writer.h"

namespace kv {

inline constexpr uint32_t kMostPasses = 13;

struct VideoExportSettings {
  static VideoExportSettings Of(const ExportSourceRecord& source, const SettingsQuery& exporter);

  bool hasSize() const { return FixedFloor(width) != 0 && FixedFloor(height) != 0; }
  Rect bounds() const { return Rect::OfSize(FixedFloor(width), FixedFloor(height)); }
  void takeMissingSize(int imageWidth, int imageHeight);

  // A standard compression instance with the settings that sequences and sessions share, and those of
  // sessions alone when asked.
  Result<OwnedComponent> openCompression(bool forSession = false) const;

  uint8_t deinterlace = 0;
  Fixed width = 0;  // 0: the source's
  Fixed height = 0;
  SpatialSettings spatial;  // without a codec type, frames are copied
  TemporalSettings temporal;
  DataRateSettings dataRate;
  FourCC codecManufacturer = 0;
  OwnedHandle codecSettings;
  // The shape that the pictures are meant to show, for the descriptions of the frames; all zeros for none.
  PixelAspectRatio pixelAspect{};
  CleanAperture cleanAperture{};
  OwnedHandle effect;    // an atom container
  int64_t duration = 0;  // in the source's scale; 0 when unknown
  uint8_t transcodeAllowed = 0;

  // For an MPEG-4 stream that has to stand without its description.
  bool prependsDecoderConfig = false;
  bool appendsEndCode = false;

  // For sessions only.
  uint32_t preferences = 0;
  uint32_t partialSyncRate = 0;
  MultiPassSettings multiPass;
  uint8_t reordersFrames = 0;
  HardDataRateLimits hardLimits;
  std::array<uint8_t, 2> ends{};
  uint32_t passCount = 1;
  uint64_t frameCount = 0;  // 0 when unknown
};

}  // namespace kv
