// Brings a source frame into planar 4:1:0, repeating its last column and row over the padding.
//
// Chroma comes from whole groups of 4x4 pixels, and so does the luma of a packed source. A picture too small
// for one group fills it with its last column or row.
#pragma once

#include <cstdint>

#include "base/plane.h"
#include "vq_transform/tvq/picture.h"

namespace kv::tvq {

using SourceConverter = void (*)(PlaneView<const uint8_t> source, TvqPicture& picture);

// Pixels of 3 or 4 bytes, of which the last three are red, green and blue.
template <int kPixelBytes>
void TvqConvertRgbTo410(PlaneView<const uint8_t> source, TvqPicture& picture);

// Y U Y V, in whole pairs of pixels.
enum class PackedChroma { Unsigned, Signed };
template <PackedChroma kChroma>
void TvqConvertYuvTo410(PlaneView<const uint8_t> source, TvqPicture& picture);

}  // namespace kv::tvq
