/*
 * Maps a macroblock position and block index to an 8x8 window in one of three planes, and moves
 * samples through such windows. Reading, loading and storing share BlockOf, so they agree on the
 * block order.
 */
#include "h26x/common/picture.h"

#include <cstring>

namespace kv::h26x {
namespace {

// A template so that const and mutable pictures share it. Block 3 lies 8 right and 8 down in the
// luma macroblock; for column 2 luma starts at x 32, chroma at 16. The offset is not halved for
// chroma, so the caller must scale it.
template <class Picture>
auto BlockOf(Picture& picture, MacroblockPosition at, int index, MotionVector offset = {}) {
  if (index < kLumaBlocks) {
    return picture.y.view().window(at.x() + index % 2 * kBlockSide + offset.x,
                                   at.y() + index / 2 * kBlockSide + offset.y, kBlockSide, kBlockSide);
  }
  auto& chroma = index == kLumaBlocks ? picture.cb : picture.cr;
  return chroma.view().window(at.x() / 2 + offset.x, at.y() / 2 + offset.y, kBlockSide, kBlockSide);
}

}  // namespace

YuvPicture::YuvPicture(PictureFormat format)
    : y(format.width, format.height, kBorder), cb(format.width / 2, format.height / 2, kBorder / 2) {
  // Cb is filled first because Cr is then copied from it.
  cb.fill(kNeutral);
  cr = cb;
}

PlaneView<const uint8_t> YuvPicture::block(MacroblockPosition at, int index, MotionVector offset) const {
  return BlockOf(*this, at, index, offset);
}

MacroblockSamples YuvPicture::load(MacroblockPosition at) const {
  MacroblockSamples samples;
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    const auto from = BlockOf(*this, at, index);
    for (int row = 0; row < kBlockSide; ++row) {
      std::memcpy(&samples[index][row * kBlockSide], from.row(row), kBlockSide);
    }
  }
  return samples;
}

void YuvPicture::store(MacroblockPosition at, const MacroblockSamples& samples) {
  for (int index = 0; index < kBlocksPerMacroblock; ++index) {
    const auto to = BlockOf(*this, at, index);
    for (int row = 0; row < kBlockSide; ++row) {
      std::memcpy(to.row(row), &samples[index][row * kBlockSide], kBlockSide);
    }
  }
}

void YuvPicture::extendEdges() {
  y.extendEdges();
  cb.extendEdges();
  cr.extendEdges();
}

}  // namespace kv::h26x
