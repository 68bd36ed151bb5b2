/*
 * Measures how much each 4 x 4 block changed and how much detail it has, then turns the two
 * measures into block modes through a pair of thresholds. The thresholds are raised until the
 * estimated bytes suit the target, by repeated trial when there is a previous frame and by ranking
 * the blocks when there is none. Skipped blocks are then overwritten with the previous pixels, the
 * reduced planes are made again, and the training vectors are gathered from them. What the blocks
 * leave of the target sets the codebook sizes. Measures and modes share one block index, counted
 * along each row and then down.
 */
#include "image_codecs/cvid/vq_analysis.h"

#include <algorithm>
#include <numeric>
#include <span>

namespace kv {
namespace {

using Samples = VQPlaneSet::Samples;
using Measures = std::span<const int16_t>;

// The measures are stored as int16_t, so they are capped here before the cast.
constexpr int kMaxMeasure = INT16_MAX;
constexpr int kFirstChangeThreshold = 4;
constexpr int kMaxChangeThreshold = 200;
constexpr int kBothCodebooks = 2 * kVQMaxEntries;

// A block is coded from this much change on, and in detail from this much detail on.
struct Thresholds {
  int change;
  int detail;
};

int Square(int value) {
  return value * value;
}

// Gives the block index that `changes_`, `details_` and `modes` share, so each walk must keep this
// order.
template <class Visit>
void ForEachBlock(const VQStripWork& work, Visit visit) {
  size_t block = 0;
  for (int row = 0; row < work.height / kVQBlockSize; ++row) {
    for (int column = 0; column < work.width / kVQBlockSize; ++column) visit(block++, column, row);
  }
}

// The 2 x 2 lumas at (2x, 2y), with the chroma at (x, y).
VQCodeword Area(const Samples& luma, const Samples& u, const Samples& v, int x, int y) {
  const int16_t* upper = &luma.at(2 * x, 2 * y);
  const int16_t* lower = upper + luma.stride();
  return {upper[0], upper[1], lower[0], lower[1], u.at(x, y), v.at(x, y)};
}

// Quarters run left to right, then down: quarter 1 of the block at column 3, row 2 is area (7, 4),
// whose lumas start at (14, 8).
VQCodeword DetailArea(const VQPlaneSet& planes, int column, int row, int quarter) {
  return Area(planes.luma, planes.halfU, planes.halfV, 2 * column + quarter % 2, 2 * row + quarter / 2);
}

// A change shows most at a block's border, where it meets its neighbours.
int MeasureVQChange(const VQPlaneSet& now, const VQPlaneSet& before, int column, int row, bool lumaOnly) {
  // The weights add up to 32. A difference of d in every sample thus measures 4d² on either path:
  // 32d² >> 3 for luma alone, or (32d² >> 4) + (8d² >> 2) with chroma.
  constexpr int kWeights[4][4] = {{3, 2, 2, 3}, {2, 1, 1, 2}, {2, 1, 1, 2}, {3, 2, 2, 3}};
  int luma = 0;
  for (int y = 0; y < 4; ++y) {
    const int16_t* a = &now.luma.at(4 * column, 4 * row + y);
    const int16_t* b = &before.luma.at(4 * column, 4 * row + y);
    for (int x = 0; x < 4; ++x) luma += kWeights[y][x] * Square(a[x] - b[x]);
  }
  if (lumaOnly) return std::min(luma >> 3, kMaxMeasure);

  int chroma = 0;
  for (int y = 2 * row; y < 2 * row + 2; ++y) {
    for (int x = 2 * column; x < 2 * column + 2; ++x) {
      chroma += Square(now.halfU.at(x, y) - before.halfU.at(x, y)) +
                Square(now.halfV.at(x, y) - before.halfV.at(x, y));
    }
  }
  return std::min((luma >> 4) + (chroma >> 2), kMaxMeasure);
}

// What the worst quarter of the block would lose as a smooth block.
int MeasureVQDetail(const VQPlaneSet& planes, int column, int row) {
  int worst = 0;
  for (int quarter = 0; quarter < 4; ++quarter) {
    const VQCodeword area = DetailArea(planes, column, row, quarter);
    // Taking the maximum lets one busy quarter mark the whole block as detailed.
    worst = std::max(worst, LumaActivity(area) + 4 * (Square(area[kVQU] - planes.quarterU.at(column, row)) +
                                                      Square(area[kVQV] - planes.quarterV.at(column, row))));
  }
  return std::min(worst, kMaxMeasure);
}

// One bit for each block and one more for each coded block, then one byte for a smooth block and
// four for a detailed one. With 100 blocks, 30 smooth and 10 detailed: (140 >> 3) + 30 + 40 = 87.
int64_t InterBlockBytes(int64_t blocks, int64_t smooth, int64_t detail) {
  return ((blocks + smooth + detail) >> 3) + smooth + 4 * detail;
}

// Raises both thresholds in proportion to the excess until the blocks fit.
Thresholds ChooseVQInterThresholds(Thresholds thresholds, Measures changes, Measures details, int64_t target,
                                   int entrySize) {
  constexpr int kMaxRaises = 20;
  // Keeps back up to a fifth of the target for codebooks, but no more than two full ones take. The
  // budget is a divisor below, so the target must be above 0.
  const int64_t budget = target - std::min<int64_t>(target / 5, kBothCodebooks * entrySize);
  for (int raises = 0; raises < kMaxRaises && thresholds.detail < kMaxMeasure; ++raises) {
    int coded = 0;
    int detail = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
      const bool changed = changes[i] >= thresholds.change;
      coded += changed;
      detail += changed && details[i] >= thresholds.detail;
    }
    const int64_t percent = InterBlockBytes(std::ssize(changes), coded - detail, detail) * 100 / budget;
    if (percent <= 100) break;
    // Dividing by 95 instead of 100 overshoots a little, so that fewer rounds are needed: at 150
    // per cent a threshold of 200 becomes 30047 / 95 = 316. Small values can stand still, as 4
    // does at 101 per cent; the limit on raises ends the loop regardless.
    const auto raise = [percent](int threshold, int limit) {
      return static_cast<int>(std::min<int64_t>(limit, (percent * threshold + 47) / 95));
    };
    thresholds = {raise(thresholds.change, kMaxChangeThreshold),
                  raise(thresholds.detail == 0 ? 32 : thresholds.detail, kMaxMeasure)};
  }
  return thresholds;
}

// The detail threshold that leaves as many smooth blocks as the target needs. Reorders `details`.
int ChooseVQKeyThresholds(int threshold, std::span<int16_t> details, int64_t target,
                          const VQStripWork& work) {
  const int64_t blocks = std::ssize(details);
  // Too little even for all blocks smooth plus one full codebook, so only blocks whose detail
  // reached the cap stay detailed.
  if (target < (blocks >> 3) + blocks + kVQMaxEntries * work.entrySize) return kMaxMeasure;

  // Room that full codebooks cannot use goes back to the blocks.
  int64_t reserve = std::min<int64_t>(target / (work.continued ? 3 : 2), kBothCodebooks * work.entrySize);
  for (;;) {
    // All blocks detailed would take 33/8 bytes each, and each smooth one saves 3. For 800 blocks
    // and 2400 bytes that gives 1100 - 800 = 300 smooth: 100 + 300 + 4 * 500 = 2400.
    const int64_t smooth = std::clamp<int64_t>(((11 * blocks) >> 3) - (target - reserve) / 3, 1, blocks);
    const int64_t entries = reserve / work.entrySize;
    const int64_t usable = std::min<int64_t>(kVQMaxEntries, (blocks - smooth) * entries / blocks) +
                           std::min<int64_t>(kVQMaxEntries, entries * smooth / blocks);
    reserve = usable * work.entrySize;
    // Otherwise the reserve has just shrunk by more than 8 entries, so the loop must end.
    if (usable + 8 >= entries) {
      const auto last = details.begin() + static_cast<ptrdiff_t>(smooth - 1);
      // Puts the detail of rank `smooth` in its sorted place without a full sort. The threshold
      // from the quality remains the lower limit.
      std::nth_element(details.begin(), last, details.end());
      return std::max<int>(threshold, *last);
    }
  }
}

// So that the reduced planes are filtered from what the decoder shows.
void CopyVQSkippedBlocks(const VQStripWork& work, const VQPlaneSet& previous, VQPlaneSet& planes) {
  ForEachBlock(work, [&](size_t block, int column, int row) {
    if (work.modes[block] != VQBlockMode::Skipped) return;
    const auto copy = [&](const Samples& from, Samples& to, int size) {
      for (int y = size * row; y < size * (row + 1); ++y)
        std::copy_n(&from.at(size * column, y), size, &to.at(size * column, y));
    };
    // Just the planes that the reductions start from are copied; `analyze` reduces them again
    // afterwards.
    copy(previous.luma, planes.luma, kVQBlockSize);
    copy(previous.halfU, planes.halfU, kVQBlockSize / 2);
    copy(previous.halfV, planes.halfV, kVQBlockSize / 2);
  });
}

// A smooth block gives one vector from the reduced planes, a detailed one four in quarter order.
// `SizeCodebooks` relies on that when it divides by 4.
void GatherVQVectors(const VQPlaneSet& planes, VQStripWork& work) {
  work.detail.vectors.clear();
  work.smooth.vectors.clear();
  ForEachBlock(work, [&](size_t block, int column, int row) {
    if (work.modes[block] == VQBlockMode::Smooth) {
      work.smooth.vectors.push_back({Area(planes.halfLuma, planes.quarterU, planes.quarterV, column, row)});
    } else if (work.modes[block] == VQBlockMode::Detail) {
      for (int quarter = 0; quarter < 4; ++quarter)
        work.detail.vectors.push_back({DetailArea(planes, column, row, quarter)});
    }
  });
}

// Shares what the blocks leave of the target between the codebooks, by the number of their blocks.
void SizeCodebooks(int64_t target, VQStripWork& work) {
  const int64_t blocks = std::ssize(work.modes);
  const int64_t smooth = std::ssize(work.smooth.vectors);
  const int64_t detail = std::ssize(work.detail.vectors) / 4;
  // With nothing coded the sizes stay as they were, and the division by the number of coded blocks
  // is avoided.
  if (smooth + detail == 0) return;

  const int64_t blockBytes = work.hasPrevious ? InterBlockBytes(blocks, smooth, detail)
                                              : (detail > 0 ? blocks >> 3 : 0) + smooth + 4 * detail;
  // The lower limit applies even when the blocks alone use up the target.
  const int64_t entries = std::max<int64_t>(work.continued ? 32 : 64, (target - blockBytes) / work.entrySize);
  // Of 200 entries, 100 detailed and 300 smooth blocks get 50 and 150. What one codebook cannot
  // hold passes to the other.
  int64_t detailSize = detail * entries / (detail + smooth);
  const int64_t smoothSize = entries - std::min<int64_t>(detailSize, kVQMaxEntries);
  if (smoothSize > kVQMaxEntries) detailSize = entries - kVQMaxEntries;
  work.detail.targetSize = static_cast<int>(std::clamp<int64_t>(detailSize, 8, kVQMaxEntries));
  work.smooth.targetSize = static_cast<int>(std::clamp<int64_t>(smoothSize, 8, kVQMaxEntries));
}

}  // namespace

VQStripMeasures VQStripAnalyzer::analyze(const VQStripSource& source, int64_t targetBytes, int spatialQuality,
                                         VQStripWork& work) {
  work.width = source.current.width;
  work.height = source.current.height;
  work.hasPrevious = source.previous.data != nullptr;
  const size_t blocks = static_cast<size_t>(work.width / kVQBlockSize) * (work.height / kVQBlockSize);

  planes_.read(source.current, source.format);
  planes_.reduceChroma();
  if (work.hasPrevious) previous_.read(source.previous, source.format);
  // Without a previous frame the changes stay 0, and the change threshold of 0 then skips nothing.
  changes_.assign(blocks, 0);
  details_.resize(blocks);
  ForEachBlock(work, [&](size_t block, int column, int row) {
    details_[block] = static_cast<int16_t>(MeasureVQDetail(planes_, column, row));
    if (work.hasPrevious)
      changes_[block] =
          static_cast<int16_t>(MeasureVQChange(planes_, previous_, column, row, work.entrySize == 4));
  });

  // Spatial quality 1024 gives a detail threshold of 0, and 512 gives 256.
  Thresholds thresholds{kFirstChangeThreshold, (1024 - spatialQuality) / 2};
  if (work.hasPrevious) {
    thresholds = ChooseVQInterThresholds(thresholds, changes_, details_, targetBytes, work.entrySize);
  } else {
    // The choice reorders its input, while `details_` must keep block order for the modes below.
    sorted_ = details_;
    thresholds = {0, ChooseVQKeyThresholds(thresholds.detail, sorted_, targetBytes, work)};
  }
  work.modes.resize(blocks);
  for (size_t block = 0; block < blocks; ++block) {
    work.modes[block] = changes_[block] < thresholds.change   ? VQBlockMode::Skipped
                        : details_[block] < thresholds.detail ? VQBlockMode::Smooth
                                                              : VQBlockMode::Detail;
  }

  // The modes have to be settled first, since they say which blocks to copy.
  if (work.hasPrevious) {
    CopyVQSkippedBlocks(work, previous_, planes_);
    planes_.reduceChroma();
  }
  planes_.reduceLuma();
  GatherVQVectors(planes_, work);
  SizeCodebooks(targetBytes, work);

  const int64_t skipped = std::ranges::count(work.modes, VQBlockMode::Skipped);
  // Turns the first detail threshold's formula round: 256 gives 512 again, and thresholds above
  // 512 give 0.
  return {std::clamp((512 - thresholds.detail) * 2, 0, 1024),
          static_cast<int>(skipped * 256 / std::ssize(work.modes)),
          std::accumulate(changes_.begin(), changes_.end(), int64_t{0})};
}

}  // namespace kv
