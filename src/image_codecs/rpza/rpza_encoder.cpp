/*
 * Cuts a frame into 4 x 4 blocks and writes a code for each. ReadBlock spreads a block into three
 * channels, and a block close enough to the previous frame is skipped. For the others EncodeBlock
 * works out brightness, two candidate colours and an index for each pixel, then settles on one,
 * two or sixteen colours. A RowWriter turns these choices into bytes and joins equal neighbours
 * into runs. Most of the arithmetic goes through 16-bit lanes, so a change to a formula must keep
 * its values in that range.
 */
#include "image_codecs/rpza/rpza_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>

#include "image_codecs/rpza/rpza_format.h"

namespace kv::rpza {
namespace {

// Lies outside the 54 to 127 that ForQualities gives when the test applies, so it cannot be taken
// for a real threshold. With it EncodeBlock never writes sixteen colours.
constexpr int kNoFitTest = 255;

using Color = std::array<int, 3>;  // red, green, blue

// One value for each pixel. Loops over these are written without branches, so that they vectorise.
using Lanes = std::array<int16_t, kBlockPixels>;

struct Block {
  Color at(int i) const { return {channels[0][i], channels[1][i], channels[2][i]}; }

  std::array<Lanes, 3> channels;
};

template <int PixelSize>
Block ReadBlock(PlaneView<const uint8_t> pixels, int x, int y) {
  using Word = std::conditional_t<PixelSize == 32, uint32_t, uint16_t>;
  std::array<Word, kBlockPixels> words;
  for (int row = 0; row < kBlockSize; ++row) {
    std::memcpy(&words[row * kBlockSize], pixels.row(y + row) + x * sizeof(Word), kBlockSize * sizeof(Word));
  }
  Block block;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < kBlockPixels; ++i) {
      // ARGB bytes loaded as a little-endian word have alpha lowest, so red starts at bit 8. A
      // 5-5-5 word is swapped first, and each component lands in bits 3 to 7: a red of 31 becomes
      // 248.
      block.channels[c][i] = static_cast<int16_t>(
          PixelSize == 32 ? words[i] >> (8 + 8 * c) & 0xFF : SwapBytes(words[i]) << 3 >> (10 - 5 * c) & 0xF8);
    }
  }
  return block;
}

// With channels up to 255 the result is at most 1785. Sixteen of these add up to 28560, which
// still fits the 16 bits of Sum.
constexpr int Brightness(int red, int green, int blue) {
  return 2 * red + 4 * green + blue;
}

// The one's complement of a negative difference: one less than its size.
constexpr int16_t Difference(int a, int b) {
  // The shift spreads the sign over the whole word, so negative values are inverted and others
  // pass unchanged: 13 - 10 gives 3, and 10 - 13 gives 2.
  const auto difference = static_cast<int16_t>(a - b);
  return static_cast<int16_t>(difference ^ difference >> 15);
}

int Distance(const Color& a, const Color& b) {
  return Difference(a[0], b[0]) + Difference(a[1], b[1]) + Difference(a[2], b[2]);
}

uint16_t Packed(const Color& color) {
  return static_cast<uint16_t>(color[0] >> 3 << 10 | color[1] >> 3 << 5 | color[2] >> 3);
}

Color Midway(const Color& a, const Color& b) {
  return {(a[0] + b[0] + 1) >> 1, (a[1] + b[1] + 1) >> 1, (a[2] + b[2] + 1) >> 1};
}

int16_t Largest(const Lanes& values) {
  int16_t largest = INT16_MIN;
  for (const int16_t value : values) largest = std::max(largest, value);
  return largest;
}

int16_t Sum(const Lanes& values) {
  int16_t sum = 0;
  for (const int16_t value : values) sum = static_cast<int16_t>(sum + value);
  return sum;
}

// Results are cut to 16 bits, so `valueOf` must stay within that range.
template <class ValueOf>
Lanes EachPixel(ValueOf valueOf) {
  Lanes values;
#pragma GCC unroll 1
  for (int i = 0; i < kBlockPixels; ++i) values[i] = static_cast<int16_t>(valueOf(i));
  return values;
}

bool IsUnchanged(const Block& now, const Block& before, int threshold) {
  const auto& a = now.channels;
  const auto& b = before.channels;
  // The worst pixel decides: a single one beyond the threshold keeps the whole block from being
  // skipped.
  return Largest(EachPixel([&](int i) {
           return Difference(a[0][i], b[0][i]) + Difference(a[1][i], b[1][i]) + Difference(a[2][i], b[2][i]);
         })) <= threshold;
}

// Reciprocals in units of 1/65536, which replace a division by the number of pixels on one side of
// the mean. Entry 0 is never looked up, since ChooseColors gets that far only with a pixel on both
// sides. Entry 1 still gives a value back after rounding: (200 * 65535 + 32768) >> 16 is 200.
constexpr auto kReciprocals = [] {
  std::array<int, kBlockPixels> table{0, 65535};
  for (int count = 2; count < kBlockPixels; ++count) table[count] = 65536 / count;
  return table;
}();

struct BlockColors {
  Color dark;
  Color bright;
  bool areExtremes = false;  // the pixels fall on the four indices, so the fit needs no test

  // Compares after the cut to five bits, so colours that differ only in the low three bits of
  // their channels count as one.
  bool isSingle() const { return Packed(dark) == Packed(bright); }
};

// Splits the pixels at their mean brightness, and gives each side a colour between its mean and its extreme.
BlockColors ChooseColors(const Block& block, const Lanes& brightness, int mergeThreshold) {
  // A brightness has 11 bits, which leaves room below it for the place of the last darkest and first
  // brightest pixel.
  static constexpr Lanes kPlaces{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The largest key belongs to the darkest pixel, and among equals to the last. Its low four bits
  // give the place back, even when it is negative: place 5 with brightness 100 makes -1595, and
  // -1595 & 15 is 5.
  const int darkest = Largest(EachPixel([&](int i) { return kPlaces[i] - 16 * brightness[i]; })) & 15;
  const int brightest = -Largest(EachPixel([&](int i) { return 16 * brightness[i] - kPlaces[i]; })) & 15;
  const auto mean = static_cast<int16_t>(Sum(brightness) >> 4);
  // The mean is rounded down, so nearly flat blocks end here too: fifteen pixels at 100 and one at
  // 110 have a mean of 100. Past this line both sides hold at least one pixel.
  if (brightness[darkest] >= mean) return {block.at(brightest), block.at(brightest)};

  // Dark pixels get -1, which has all bits set, and the others 0. That serves as a mask below, and
  // its negated sum is the number of dark pixels.
  const Lanes isDark = EachPixel([&](int i) { return -(brightness[i] < mean); });
  const int range = brightness[brightest] - brightness[darkest];
  // Brightness is turned upside down, so that the zeros masked in for dark pixels cannot win and
  // Largest finds the least bright of the bright side.
  const int lowestBright =
      INT16_MAX - Largest(EachPixel([&](int i) { return (INT16_MAX - brightness[i]) & ~isDark[i]; }));
  const int gap = lowestBright - Largest(EachPixel([&](int i) { return brightness[i] & isDark[i]; }));
  // The four levels lie at 0, 1/4, 3/4 and 1 of the range, so the gap across the mean is one of
  // these fractions. Levels of 100, 200, 400 and 500 have a range of 400 and a gap of 200.
  if (gap == range || gap == range >> 1 || gap == range >> 2 || gap == (range >> 2) + (range >> 1)) {
    return {block.at(darkest), block.at(brightest), true};
  }

  const int darkCount = -Sum(isDark);
  Color darkMean;
  Color brightMean;
  for (int c = 0; c < 3; ++c) {
    const int darkSum = Sum(EachPixel([&](int i) { return block.channels[c][i] & isDark[i]; }));
    darkMean[c] = (darkSum * kReciprocals[darkCount] + 32768) >> 16;
    brightMean[c] =
        ((Sum(block.channels[c]) - darkSum) * kReciprocals[kBlockPixels - darkCount] + 32768) >> 16;
  }
  BlockColors colors{Midway(block.at(darkest), darkMean), Midway(block.at(brightest), brightMean)};
  // ForQualities gives 1 as its least value, which turns merging off here.
  if (mergeThreshold >= 2 && Distance(colors.dark, colors.bright) < mergeThreshold)
    colors.dark = colors.bright = Midway(colors.dark, colors.bright);
  return colors;
}

// From 0 for the dark colour to 3 for the bright one.
Lanes ChooseIndices(const Lanes& brightness, const BlockColors& colors) {
  const int dark = std::apply(Brightness, colors.dark);
  const int bright = std::apply(Brightness, colors.bright);
  const auto middle = static_cast<int16_t>((dark + bright + 1) >> 1);
  // The cuts lie halfway between neighbouring levels. Dark 0 and bright 800 give cuts at 100, 400
  // and 700, so a brightness of 100 gets index 0, 101 gets 1 and 401 gets 2.
  const auto lower = static_cast<int16_t>((middle + 3 * dark + 2) >> 2);
  const auto upper = static_cast<int16_t>((middle + 3 * bright + 2) >> 2);
  return EachPixel(
      [&](int i) { return brightness[i] > middle ? 2 + (brightness[i] > upper) : brightness[i] > lower; });
}

bool Fits(const Block& block, const BlockColors& colors, const Lanes& indices, int threshold) {
  const Lanes distances = EachPixel([&](int i) {
    const int brightShare = indices[i] + (indices[i] >> 1);  // in quarters: 0, 1, 3, 4
    int distance = 0;
    // Compares with the colour that the index stands for: between 0 and 100, index 1 gives 25 and
    // index 2 gives 75.
    for (int c = 0; c < 3; ++c)
      distance += Difference(block.channels[c][i],
                             ((4 - brightShare) * colors.dark[c] + brightShare * colors.bright[c] + 2) >> 2);
    return distance;
  });
  // The second test bounds the average at 3/8 of the threshold, so a block of many middling errors
  // fails even when no single pixel does.
  return Largest(distances) <= threshold && Sum(distances) <= 6 * threshold;
}

// Writes the codes of one row of blocks, lengthening the last run where it can.
class RowWriter {
 public:
  explicit RowWriter(ByteWriter& out) : out_(out) {}

  void skip() { addToRun(kSkipRun, 0); }

  void oneColor(uint16_t color) {
    if (addToRun(kOneColorRun, color)) out_.big<uint16_t>(color);
  }

  void twoColors(const BlockColors& colors, const Lanes& indices) {
    // Ends the run: addToRun may lengthen a code only while no other code has been written after
    // it.
    runLength_ = 0;
    uint32_t bits = 0;
    // The first pixel ends up in the top two bits.
    for (const int16_t index : indices) bits = bits << 2 | index;
    out_.big<uint16_t>(Packed(colors.bright))
        .big<uint16_t>(Packed(colors.dark) | kTwoColorMark)
        .big<uint32_t>(bits);
  }

  void sixteenColors(const Block& block) {
    runLength_ = 0;
    for (int i = 0; i < kBlockPixels; ++i) out_.big<uint16_t>(Packed(block.at(i)));
  }

 private:
  // Answers whether that started a new run.
  bool addToRun(uint8_t code, uint16_t color) {
    if (runLength_ > 0 && runLength_ < kMaxRun && code == runCode_ && color == runColor_) {
      // The low five bits hold the length less one, so the old length is the new value: 0xA0
      // becomes 0xA1 for the second block. At kMaxRun a new code is started, before the count
      // could spill into the code's top bits.
      out_.patchBig<uint8_t>(runPlace_, static_cast<uint8_t>(code + runLength_++));
      return false;
    }
    runPlace_ = out_.size();
    runCode_ = code;
    runColor_ = color;
    runLength_ = 1;
    out_.byte(code);
    return true;
  }

  ByteWriter& out_;
  size_t runPlace_ = 0;
  uint8_t runCode_ = 0;
  uint16_t runColor_ = 0;
  int runLength_ = 0;
};

void EncodeBlock(const Block& block, const Thresholds& thresholds, RowWriter& row) {
  const auto& rgb = block.channels;
  const Lanes brightness = EachPixel([&](int i) { return Brightness(rgb[0][i], rgb[1][i], rgb[2][i]); });
  const BlockColors colors = ChooseColors(block, brightness, thresholds.merge);
  if (colors.isSingle()) return row.oneColor(Packed(colors.dark));

  const Lanes indices = ChooseIndices(brightness, colors);
  if (colors.areExtremes || thresholds.fit == kNoFitTest || Fits(block, colors, indices, thresholds.fit)) {
    row.twoColors(colors, indices);
  } else {
    row.sixteenColors(block);
  }
}

template <int PixelSize>
int EncodeRows(const EncoderSource& source, const Thresholds& thresholds, ByteWriter& out) {
  int skipped = 0;
  for (int y = 0; y < source.current.height; y += kBlockSize) {
    // A new writer for each row starts with no run, which keeps runs from crossing the end of a
    // row.
    RowWriter row(out);
    for (int x = 0; x < source.current.width; x += kBlockSize) {
      const Block block = ReadBlock<PixelSize>(source.current, x, y);
      if (source.previous.data &&
          IsUnchanged(block, ReadBlock<PixelSize>(source.previous, x, y), thresholds.skip)) {
        row.skip();
        ++skipped;
      } else {
        EncodeBlock(block, thresholds, row);
      }
    }
  }
  return skipped;
}

}  // namespace

Thresholds Thresholds::ForQualities(uint32_t spatialQuality, uint32_t temporalQuality) {
  const auto spatial = static_cast<int>(std::min(spatialQuality, 1024u));
  const auto temporal = static_cast<int>(std::min(temporalQuality, 1024u));
  // Takes about 15 per cent off: 1024 becomes 870. As quality rises, `merge` falls from 150 to 1,
  // and the fit test sets in at a spatial quality of 603, with 127 falling to 54. `skip` falls
  // from 70 to 14.
  const int eased = spatial - ((spatial * 77) >> 9);
  return {
      .merge = eased < 512 ? (((512 - eased) * 149) >> 9) + 1 : 1,
      .fit = eased > 512 ? (((1023 - eased) * 105) >> 9) + 23 : kNoFitTest,
      .skip = temporal <= 512 ? (((512 - temporal) * 31) >> 9) + 39 : (((1023 - temporal) * 3) >> 6) + 15};
}

int EncodeBlocks(const EncoderSource& source, const Thresholds& thresholds, ByteWriter& out) {
  return source.pixelSize == 32 ? EncodeRows<32>(source, thresholds, out)
                                : EncodeRows<16>(source, thresholds, out);
}

}  // namespace kv::rpza
