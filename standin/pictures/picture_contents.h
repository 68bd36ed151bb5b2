// What the stand-in's pictures hold: a frame and a list of images. See docs/formats/pictures.md.
#pragma once

#include <cstdint>
#include <vector>

#include "host/pictures.h"

namespace kv::standin {

struct PictureImage {
  Rect place;
  bool isCompressed = false;  // else it is bits: rows of pixels, with the description of a raw image
  std::vector<uint8_t> description;
  std::vector<uint8_t> data;
};

struct PictureContents {
  static Result<PictureContents> Parse(ByteSpan picture);
  std::vector<uint8_t> bytes() const;

  Rect frame;
  std::vector<PictureImage> images;
};

Result<PictureContents> ReadPictureFile(PictureFile file);
Status WritePictureFile(PictureFile file, const PictureContents& contents);

}  // namespace kv::standin
