/*
 * Decodes a frame into new planes: ReadHeader takes the type and size, then a PlaneDecoder for
 * each plane reads the blocks in turn from the same bit reader. A block is copied from the last
 * picture unless it is intra, then a tree of nodes adds means and codebook vectors to it. Faults
 * at any depth throw Malformed, which Decoder::decode turns into an empty result. The new size and
 * planes replace the old ones after the trailer has been checked.
 */
#include "standin/components/tvq/decoder.h"

#include <algorithm>
#include <map>
#include <span>
#include <vector>

#include "base/bit_reader.h"
#include "base/numeric.h"
#include "vq_transform/tvq/trained_tables.h"

namespace kv::standin::tvq {
namespace {

using namespace kv::tvq;

struct Malformed {};

void Require(bool condition) {
  if (!condition) throw Malformed{};
}

// Reads prefix codes through a sorted map. Symbols are numbered in table order from the given
// start, so a table of means or differences can yield the values themselves.
class CodeReader {
 public:
  explicit CodeReader(std::span<const Code> codes, int symbol = 0) {
    // Moving a code to the top makes keys comparable with the next 32 bits: codes 1, 01 and 001
    // become 0x80000000, 0x40000000 and 0x20000000. Lengths must be from 1 to 32.
    for (const Code code : codes) entries_[code.bits << (32 - code.length)] = {code, symbol++};
  }

  int read(BitReader& bits) const {
    // The last entry not above the next bits is the sole candidate, as no code begins another.
    const auto after = entries_.upper_bound(bits.peek(32));
    Require(after != entries_.begin());
    const auto& [code, symbol] = std::prev(after)->second;
    // Consumes the code and checks it, since the candidate may differ from the bits where the
    // table has gaps. It also refuses a code cut off by the end of the data.
    Require(bits.get(code.length) == code.bits && bits.ok());
    return symbol;
  }

 private:
  std::map<uint32_t, std::pair<Code, int>> entries_;  // by the code's bits, moved to the top
};

struct BlockKind {
  BlockKind(const StageLists& stageLists, CodeReader meanReader, const Codebook& vectors)
      : stages(stageLists.begin(), stageLists.end()), means(std::move(meanReader)), codebook(vectors) {}

  // Indexed by the level of the node, as each level has its own stage codes.
  std::vector<CodeReader> stages;
  CodeReader means;
  const Codebook& codebook;
};

const BlockKind kIntra(kIntraStageLists, CodeReader(kIntraMeanCodes, kLowestIntraMean), kIntraCodebook);
const BlockKind kInter(kInterStageLists, CodeReader(kInterMeanCodes, kLowestInterMean), kInterCodebook);
const CodeReader kModes(kModeCodes);
const CodeReader kDifferences(kVectorCodes, kLowestVectorDifference);

struct Point {
  int x = 0;
  int y = 0;
};

// From a node of the level to its second half, which lies below it on odd levels and to the right on even
// ones.
Point SecondHalf(Point node, int level) {
  // The sides for levels 1 to 5 are 2, 4, 4, 8 and 8, so nodes grow in turn downwards and to the
  // right from 4x2 samples.
  const int side = 2 << level / 2;
  return level % 2 == 1 ? Point{node.x, node.y + side} : Point{node.x + side, node.y};
}

// Where the n-th sample of a node lies: rows of four, in halves within halves.
Point PlaceOf(Point node, int n) {
  // Starts within a 4x2 node, then each higher bit of n picks a half. In a 4x4 node n = 13 starts
  // at (1, 1), and its bit of 8 moves it down to (1, 3).
  Point place{node.x + n % 4, node.y + n / 4 % 2};
  for (int level = 1; level < kLevelCount; ++level) {
    if (n & SamplesAt(level - 1)) place = SecondHalf(place, level);
  }
  return place;
}

class PlaneDecoder {
 public:
  // `plane` starts as zeros.
  PlaneDecoder(BitReader& bits, const Plane<uint8_t>& reference, Plane<uint8_t>& plane)
      : bits_(bits),
        reference_(reference),
        plane_(plane),
        vectors_(plane.width() / kQuadrantSide, plane.height() / kQuadrantSide, 1) {}

  void decode(FrameInfo& info) {
    for (int y = 0; y < plane_.height(); y += kBlockSide) {
      for (int x = 0; x < plane_.width(); x += kBlockSide) {
        // Key frames carry no mode codes. All their blocks are intra, so the reference is not read
        // and may have another size.
        const BlockMode mode = info.isKey ? BlockMode::Intra : static_cast<BlockMode>(kModes.read(bits_));
        ++info.modeCounts[static_cast<size_t>(mode)];
        // An intra block leaves its vectors at zero, which is what its neighbours then predict
        // from.
        if (mode != BlockMode::Intra) predictBlock(x / kQuadrantSide, y / kQuadrantSide, mode);
        if (mode != BlockMode::Skip) addTree({x, y}, mode == BlockMode::Intra ? kIntra : kInter);
      }
    }
  }

 private:
  // In the grid of quadrants, whose border stays zero.
  void predictBlock(int left, int top, BlockMode mode) {
    Point vector;
    for (int i = 0; i < 4; ++i) {
      const int x = left + i % 2, y = top + i / 2;
      // A block with one vector reads it for the first quadrant and reuses it for the rest, while
      // a skipped block keeps the zero vector.
      if (mode == BlockMode::FourVectors || (mode == BlockMode::OneVector && i == 0)) {
        // Column offsets of the third candidate. The last quadrant looks up and to the left,
        // because the one to its upper right is not decoded yet.
        constexpr int kThirdCandidate[] = {2, 1, 1, -1};
        const Point before = vectors_.at(x - 1, y);
        vector = y == 0
                     ? readVector(before, before, before)
                     : readVector(before, vectors_.at(x, y - 1), vectors_.at(x + kThirdCandidate[i], y - 1));
      }
      // Stored at once, since the next quadrant predicts from it.
      vectors_.at(x, y) = vector;
      copyQuadrant({x * kQuadrantSide, y * kQuadrantSide}, vector);
    }
  }

  Point readVector(Point a, Point b, Point c) {
    const auto component = [&](int prediction) {
      const int sum = prediction + kDifferences.read(bits_);
      // Wraps the sum into -32 to 31, so a prediction of 30 and a difference of 5 give -29.
      return sum < -32 ? sum + 64 : sum > 31 ? sum - 64 : sum;
    };
    // The braces fix the order of reading, x before y, which function arguments would not.
    return {component(Median(a.x, b.x, c.x)), component(Median(a.y, b.y, c.y))};
  }

  void copyQuadrant(Point corner, Point vector) {
    for (int y = corner.y; y < corner.y + kQuadrantSide; ++y) {
      for (int x = corner.x; x < corner.x + kQuadrantSide; ++x) {
        // Vectors are in half samples. For -3 the shift gives -2 and the low bit 1, so the samples
        // at -2 and -1 are averaged. For whole steps left and right coincide, and the same sum
        // still holds.
        const int left = x + (vector.x >> 1), right = left + (vector.x & 1);
        const int top = y + (vector.y >> 1), bottom = top + (vector.y & 1);
        Require(left >= 0 && top >= 0 && right < plane_.width() && bottom < plane_.height());
        const int sum = reference_.at(left, top) + reference_.at(right, top) + reference_.at(left, bottom) +
                        reference_.at(right, bottom);
        plane_.at(x, y) = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }

  // The tree comes level by level.
  void addTree(Point block, const BlockKind& kind) {
    std::vector<Point> nodes{block};
    for (int level = kLevelCount - 1; level >= 0; --level) {
      std::vector<Point> halves;
      for (const Point node : nodes) {
        // Level 0 cannot split, so no bit is read for it. A split node carries no data of its own,
        // and its halves wait until the whole level has been read.
        if (level > 0 && bits_.getBit()) {
          halves.insert(halves.end(), {node, SecondHalf(node, level)});
        } else {
          addNode(node, level, kind);
        }
      }
      nodes = std::move(halves);
    }
  }

  void addNode(Point node, int level, const BlockKind& kind) {
    const int stageCount = kind.stages[level].read(bits_) - kMeanSymbol;
    // Symbols below kMeanSymbol leave the node as predicted, or zero in an intra block. The symbol
    // itself means a mean without stages.
    if (stageCount < 0) return;
    Require(stageCount == 0 || level < kCodebookLevels);
    const int mean = kind.means.read(bits_);
    std::array<int, kStageCount> offsets;
    for (int stage = 0; stage < stageCount; ++stage) {
      // All the indexes come before the next node's data, so they are gathered here and applied
      // together below.
      offsets[stage] = CodevectorOffset(level, stage, static_cast<int>(bits_.get(kIndexBits)));
    }
    for (int n = 0; n < SamplesAt(level); ++n) {
      const Point place = PlaceOf(node, n);
      int value = plane_.at(place.x, place.y) + mean;
      for (int stage = 0; stage < stageCount; ++stage) value += kind.codebook[offsets[stage] + n];
      // Clamps once, after the mean and every stage. Clamping in between would change sums that
      // leave the byte range and come back.
      plane_.at(place.x, place.y) = ClampToByte(value);
    }
  }

  BitReader& bits_;
  const Plane<uint8_t>& reference_;
  Plane<uint8_t>& plane_;
  Plane<Point> vectors_;
};

// A key frame replaces `size`.
FrameInfo ReadHeader(BitReader& bits, FrameSize& size) {
  FrameInfo info;
  Require(bits.get(22) == kFrameCode);
  info.temporalReference = static_cast<int>(bits.get(8));
  const auto type = static_cast<FrameType>(bits.get(2));
  Require(type == FrameType::Key || type == FrameType::Inter);
  info.isKey = type == FrameType::Key;
  if (info.isKey) {
    bits.skip(5);
    const uint32_t code = bits.get(3);
    const auto side = [&] { return static_cast<int>(bits.get(12)); };
    // A code beyond the table means that the width and then the height follow, 12 bits each. The
    // braces guarantee that order.
    size = code < kTvqFrameSizes.size() ? kTvqFrameSizes[code] : FrameSize{side(), side()};
  }
  // An inter frame brings no size, so this checks the one kept from earlier frames.
  Require(std::min(size.width, size.height) > 0 && std::max(size.width, size.height) <= kMaxFrameSide);
  Require(bits.get(2) == 1);  // no extension, and the marker
  info.summary = static_cast<int>(bits.get(8));
  Require(!bits.getBit());
  return info;
}

}  // namespace

std::optional<FrameInfo> Decoder::decode(ByteSpan frame) try {
  BitReader bits(frame);
  FrameSize size = size_;
  FrameInfo info = ReadHeader(bits, size);
  Planes planes;
  for (size_t i = 0; i < planes.size(); ++i) {
    const auto padded = [&](int side) {
      // Chroma is reduced first and padded afterwards: with a step of 4 and blocks of 16, a width
      // of 160 becomes 40 and then 48.
      return RoundUp(DivideRoundingUp(side, i == 0 ? 1 : kChromaStep), kBlockSide);
    };
    planes[i] = Plane<uint8_t>(padded(size.width), padded(size.height));
    PlaneDecoder(bits, picture_[i], planes[i]).decode(info);
  }
  // After 24 zero bits come zeros up to a multiple of 32 bits. The negated position wraps round as
  // an unsigned number, so at position 100 it asks for 28 more.
  Require(bits.get(24) == 0 && bits.get(-bits.position() % 32) == 0 && bits.ok());
  // Nothing may throw from here on, or a refused frame could leave the size and the picture out of
  // step.
  size_ = size;
  picture_ = std::move(planes);
  return info;
} catch (Malformed) {
  return std::nullopt;
}

}  // namespace kv::standin::tvq
