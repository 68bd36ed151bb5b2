// Finds the deepest image of a picture, by having the host play the picture into a port that only looks.
#pragma once

#include <cstdint>

#include "host/pictures.h"

namespace kv {

struct DeepestImage {
  FourCC codecType = 0;  // 0 unless it is compressed
  int16_t depth = 0;     // bits; 0 for a picture without images
  bool gray = false;
  OwnedHandle colorTable;  // none for a standard table
};

Result<DeepestImage> ScanPicture(PictureHandle picture);
Result<DeepestImage> ScanPicture(PictureFile file);

// The low half of the table's seed, which for a standard table is its depth. 0 without a table.
int StandardTableId(Handle colorTable);

}  // namespace kv
