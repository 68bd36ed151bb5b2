// The shape that a source's pictures are meant to show, which their pixels alone may not tell: the pixel
// aspect ratio and the clean aperture that describe the first video track's pictures, and whether they hold
// one field or two. With what kvexport says of the tracks that an output leaves out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/component_call.h"
#include "host/image_description.h"
#include "host/movies.h"

namespace kv::example {

struct PictureShape {
  int32_t width = 0;  // in pixels, as coded
  int32_t height = 0;
  std::optional<PixelAspectRatio> pixelAspect;  // none where the description states none
  std::optional<CleanAperture> cleanAperture;
  bool progressive = false;  // one field a picture

  bool squarePixels() const;
  // The width of what is meant to be shown over its height: the clean aperture where there is one, its
  // pixels stretched by their aspect ratio.
  double displayRatio() const;
  // Whether that lies nearer 16:9 than 4:3.
  bool nearerWide() const;
};

// None without a video track whose first description can be read.
std::optional<PictureShape> PictureShapeOf(Movie movie);

// A ratio as a person writes it, "16:9", or where no small numbers give it, "2.37:1".
std::string RatioText(double ratio);

// The pixel aspect ratio and the clean aperture as a movie file stores them, big-endian; empty where the
// shape has none.
std::vector<uint8_t> StoredPixelAspect(const PictureShape& shape);
std::vector<uint8_t> StoredCleanAperture(const PictureShape& shape);

// The settings of the DV compressor of `codec` for pictures of the shape: 16:9 where they are meant to show
// nearer that than 4:3, and progressive where they hold one field.
Result<OwnedHandle> DvCompressorSettings(FourCC codec, const PictureShape& shape);

// A line for each thing of the source that the output leaves out of its pictures and tracks: the shape of
// pixels that are not square, where the output holds no pixel shape; tracks that nothing here draws; a time
// code track and chapters.
std::vector<std::string> UnkeptTrackNotes(ComponentInstance exporter, const std::string& input,
                                          const std::string& output, Movie source);

}  // namespace kv::example
