// What the DV encoder and decoder agree on: the three variants, where the macroblocks of a video segment lie
// in the picture, and the work area through which a segment passes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/fixed.h"
#include "base/four_cc.h"
#include "dv/common/dif_layout.h"

namespace kv::dv {

enum class Sampling { k411, k420 };

// `Half` is one field at half the width.
enum class PictureSize { Full, OneField, Half };

inline constexpr int kFrameWidth = 720;
inline constexpr Fixed kVideoGamma = 0x23333;  // 2.2

// How far a frame's coordinates are shifted right to give those of a picture of this size.
constexpr int WidthShift(PictureSize size) {
  return size == PictureSize::Half ? 1 : 0;
}

constexpr int HeightShift(PictureSize size) {
  return size == PictureSize::Full ? 0 : 1;
}

struct DvVariant {
  constexpr size_t frameBytes() const { return is625 ? kFrameBytes625 : kFrameBytes525; }
  constexpr int width(PictureSize size = PictureSize::Full) const { return kFrameWidth >> WidthShift(size); }
  constexpr int height(PictureSize size = PictureSize::Full) const {
    return (is625 ? 576 : 480) >> HeightShift(size);
  }

  FourCC codecType;
  int16_t codecInfoId;
  bool is625;
  Sampling sampling;
  bool isSmpte314;
  size_t sequenceCount;
};

inline constexpr DvVariant kDv525{"dvc "_4cc, -19107, false, Sampling::k411, false, kSequences525};
inline constexpr DvVariant kDv625{"dvcp"_4cc, -19091, true, Sampling::k420, false, kSequences625};
inline constexpr DvVariant kDvPro625{"dvpp"_4cc, -18068, true, Sampling::k411, true, kSequences625};

// A component that is registered under any other subtype answers like 'dvcp', but has no sequences to code.
constexpr DvVariant VariantOf(FourCC subtype) {
  for (const DvVariant& variant : {kDv525, kDv625, kDvPro625}) {
    if (variant.codecType == subtype) return variant;
  }
  DvVariant unknown = kDv625;
  unknown.sequenceCount = 0;
  return unknown;
}

// Answers `visit.operator()<sampling, size>()`, to choose among the instances of a template.
template <class Visit>
constexpr auto WithLayout(Sampling sampling, PictureSize size, Visit visit) {
  const auto withSize = [&]<Sampling S>() {
    if (size == PictureSize::Full) return visit.template operator()<S, PictureSize::Full>();
    if (size == PictureSize::OneField) return visit.template operator()<S, PictureSize::OneField>();
    return visit.template operator()<S, PictureSize::Half>();
  };
  return sampling == Sampling::k411 ? withSize.template operator()<Sampling::k411>()
                                    : withSize.template operator()<Sampling::k420>();
}

// A video segment is five macroblocks, each in a video DIF block of its own.
inline constexpr int kSegmentMacroblocks = 5;
inline constexpr size_t kSegmentBytes = kSegmentMacroblocks * kDifBlockBytes;

// The blocks of a macroblock.
inline constexpr int kLumaBlocks = 4;
inline constexpr int kCrBlock = 4;
inline constexpr int kCbBlock = 5;
inline constexpr int kMacroblockBlocks = 6;

// In a video DIF block, the ID is followed by the status and the quantiser number, and then by an area for
// each block. An area starts with the block's DC value, DCT mode and class.
inline constexpr size_t kStatusAndQnoOffset = kDifIdBytes;
inline constexpr std::array<int, kMacroblockBlocks + 1> kAreaOffsets{4, 18, 32, 46, 60, 70, 80};
inline constexpr int kBlockHeaderBits = 12;

constexpr int AreaBytes(int block) {
  return kAreaOffsets[block + 1] - kAreaOffsets[block];
}

// The 27 segments of a sequence in three runs. Within a run, each segment's macroblocks lie near those of the
// one before, so that the encoder can start from the quantisers it has just found.
inline constexpr std::array<std::array<uint8_t, 9>, 3> kDifSegmentOrder{
    {{0, 5, 6, 11, 12, 17, 18, 23, 24}, {1, 4, 7, 10, 13, 16, 19, 22, 25}, {2, 3, 8, 9, 14, 15, 20, 21, 26}}};

constexpr size_t SegmentOffset(size_t sequence, int segment) {
  return DifBlockOffset(sequence, DifSection::Video, static_cast<size_t>(segment) * kSegmentMacroblocks);
}

// A macroblock is two halves of 16 x 8 pixels, each with two luma blocks. The halves lie side by side in
// 4:1:1, and one above the other in 4:2:0 and at the right edge of 4:1:1.
inline constexpr int kHalfWidth = 16;
inline constexpr int kHalfHeight = 8;

struct HalfPlace {
  int x;
  int y;
};

using MacroblockPlace = std::array<HalfPlace, 2>;
using SegmentPlaces = std::array<MacroblockPlace, kSegmentMacroblocks>;

// The 27 macroblocks of a superblock snake down and up its columns.
constexpr MacroblockPlace PlaceInSuperblock(Sampling sampling, int superColumn, int superRow, int number) {
  constexpr int kSuperblockHeight = 48;
  const int top = superRow * kSuperblockHeight;
  const auto snake = [](int n, int rows) { return n / rows % 2 == 0 ? n % rows : rows - 1 - n % rows; };
  const auto square = [](int x, int y) { return MacroblockPlace{{{x, y}, {x, y + kHalfHeight}}}; };
  if (sampling == Sampling::k420)
    return square(16 * (9 * superColumn + number / 3), top + 16 * snake(number, 3));

  // A superblock is four and a half columns wide, so every other one starts half way down a column.
  const int n = number + superColumn % 2 * 3;
  const int x = 32 * (9 * superColumn / 2 + n / 6);
  if (x + 32 > kFrameWidth) return square(x, top + 16 * (n % 6));
  const int y = top + 8 * snake(n, 6);
  return {{{x, y}, {x + kHalfWidth, y}}};
}

// A segment takes its macroblocks from superblocks far apart, which evens out their need for bits.
constexpr SegmentPlaces PlaceSegment(const DvVariant& variant, size_t sequence, int segment) {
  constexpr int kSuperColumns[] = {2, 1, 3, 0, 4};
  constexpr size_t kSuperRowsDown[] = {2, 6, 8, 0, 4};
  SegmentPlaces places{};
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    const auto superRow = static_cast<int>((sequence + kSuperRowsDown[m]) % variant.sequenceCount);
    places[m] = PlaceInSuperblock(variant.sampling, kSuperColumns[m], superRow, segment);
  }
  return places;
}

// The 2-4-8 transform takes the sum and the difference of the fields, and suits blocks with motion.
enum class DctMode : uint8_t { k88, k248 };

struct DvBlock {
  int16_t* row(int line) { return values.data() + 8 * line; }
  const int16_t* row(int line) const { return values.data() + 8 * line; }

  alignas(16) std::array<int16_t, 64> values;  // samples or coefficients, as the stage has it
  DctMode mode;
};

using DvMacroblock = std::array<DvBlock, kMacroblockBlocks>;
using DVSegmentWork = std::array<DvMacroblock, kSegmentMacroblocks>;

}  // namespace kv::dv
