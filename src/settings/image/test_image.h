// The image that a settings dialog shows in its preview. It stays the client's.
#pragma once

#include <cstdint>

#include "host/pictures.h"

namespace kv {

struct TestImage {
  enum class Kind { None, OfPicture, OfPictureFile, OfPixelMap };

  // Each leaves no test image when it fails, has no source, or is given an empty part.
  Status setPicture(PictureHandle picture, const Rect* part, uint16_t testFlags);
  Status setPictureFile(PictureFile pictureFile, const Rect* part, uint16_t testFlags);
  Status setPixelMap(PixelMapHandle pixelMap, const Rect* part, uint16_t testFlags);

  Kind kind = Kind::None;
  Handle source = nullptr;  // a picture or a pixel map
  PictureFile file = 0;
  Rect bounds;
  Rect shownPart;
  uint16_t flags = 0;
  bool changed = false;  // since the dialog last looked
};

}  // namespace kv
