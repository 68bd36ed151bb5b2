// Brings a source frame into planar 4:2:0 of the coded size, repeating its last column and row.
#pragma once

#include <cstdint>

#include "base/plane.h"
#include "vq_transform/tmc/picture.h"

namespace kv::tmc {

enum class SourceLayout {
  Rgb24,
  Argb32,
  Packed422,        // Y Cb Y Cr
  Packed422Signed,  // the same with chroma around 0
  Planar420,        // the luma rows, then Cb and Cr with half as many rows of half the row bytes
};

void TmcCopyPlanar420(const PictureView& source, TmcPicture& store);

// Answers the picture to code: `store`, or the source itself when it already has the form.
PictureView ConvertSource(PlaneView<const uint8_t> source, SourceLayout layout, TmcPicture& store);

}  // namespace kv::tmc
