/*
 * Finds a partition's vector in up to three passes, each with a Search of its own resolution. The
 * whole-sample pass starts at the prediction and may settle there; otherwise it tries candidates
 * and walks towards lower cost. The half and third passes both start from its result and try one
 * fixed pattern. The prediction depends on the resolution, so a match carried into a finer pass
 * keeps its sum of differences but is priced anew. ChooseSearchEffort uses the vectors around the
 * macroblock to decide how much the first pass tries in modes up to Inter8x8.
 */
#include "vq_transform/tmc/block_search.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "vq_transform/tmc/code_words.h"

namespace kv::tmc {
namespace {

// Patterns in whole samples.
constexpr std::array<Vector, 4> kCross = {{{-1, 0}, {0, -1}, {1, 0}, {0, 1}}};
// The points must stay in order around the diamond, because walkWithDiamond takes neighbouring
// indices for neighbouring directions.
constexpr std::array<Vector, 8> kDiamond = {
    {{-2, 0}, {-1, -1}, {0, -2}, {1, -1}, {2, 0}, {1, 1}, {0, 2}, {-1, 1}}};
constexpr std::array<Vector, 8> kRing = {
    {{0, -7}, {5, -5}, {7, 0}, {5, 5}, {0, 7}, {-5, 5}, {-7, 0}, {-5, -5}}};

// Patterns in sixths: the halves around a whole sample, and the thirds around each kind of half.
constexpr std::array<Vector, 8> kHalves = {
    {{0, -3}, {0, 3}, {3, 0}, {-3, 0}, {3, -3}, {3, 3}, {-3, 3}, {-3, -3}}};
// Added to a half, which is an odd multiple of 3 in x, these land on thirds: x = 3 gives 2 or 4,
// and y moves by 0 or 2.
constexpr std::array<Vector, 6> kThirdsAroundHorizontal = {
    {{-1, -2}, {-1, 0}, {-1, 2}, {1, -2}, {1, 0}, {1, 2}}};
constexpr std::array<Vector, 6> kThirdsAroundVertical = {
    {{-2, -1}, {0, -1}, {2, -1}, {-2, 1}, {0, 1}, {2, 1}}};
constexpr std::array<Vector, 4> kThirdsAroundDiagonal = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

// How far from the prediction, in sixths, a candidate may lie and a walk may go on.
constexpr int kCandidateWindow = 132;
// One whole sample, so a neighbour's vector can only nudge an 8x8 partition away from its
// prediction.
constexpr int kCandidateWindow8x8 = 6;
constexpr int kWalkWindow = 144;
constexpr int kSmallWalkWindow = 138;

// A walk goes on only while the block starts no further left or up than this, and still touches the picture.
constexpr int kMaxOverhang = 14;

constexpr int kSettledErrorPerSample = 2;

int Distance(Vector a, Vector b) {
  return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y));
}

template <Resolution kResolution>
class Search {
 public:
  Search(const TmcSearchContext& context, MacroblockMode mode, const Block& partition)
      : context_(context),
        partition_(partition),
        sad_(context.kernels.sad[ShapeOf(mode)]),
        source_(BlockAt(context.source, partition.x, partition.y)),
        prediction_(context.field.predictVector(partition, kResolution)) {}

  const Match& best() const { return best_; }

  void startAtPrediction() { best_ = measure(prediction_); }
  void startAt(const Match& match) { best_ = price(match.vector, match.sad); }

  // The centre is taken by value, so the pattern stays put even when best_.vector is passed in and
  // a trial replaces the best.
  void tryAround(Vector centre, std::span<const Vector> pattern, int scale = 1) {
    for (const Vector offset : pattern) tryVector(centre + offset * scale);
  }

  void tryNeighbours(int window) {
    const auto [x, y, width, height] = partition_;
    if (prediction_ != Vector{} && Distance(prediction_, {}) < kCandidateWindow) tryVector({});
    const VectorField& field = context_.field;
    for (const Vector* neighbour :
         {field.find(x - 1, y), field.find(x, y - 1), field.find(x + width, y - 1)}) {
      if (!neighbour) continue;
      // A neighbour that lies too far off is pulled to the window's border, not dropped. With a
      // prediction of 12, a fitted neighbour of 30 and a window of 6, the offset of 18 becomes 6
      // and the candidate 18.
      const Vector offset = field.fit(*neighbour, partition_, kResolution) - prediction_;
      const Vector candidate =
          prediction_ + Vector{std::clamp(offset.x, -window, window), std::clamp(offset.y, -window, window)};
      if (candidate != Vector{} && candidate != prediction_) tryVector(candidate);
    }
  }

  void tryRing() { tryAround(prediction_, kRing, kWholeSample); }

  // The step that leaves the window is kept.
  void walkWithCross(int window) {
    // In the first round this equals the centre and excludes nothing. Later it is the centre just
    // left, which has been measured already.
    Vector previous = best_.vector;
    do {
      const Vector centre = best_.vector;
      for (const Vector step : kCross) {
        if (centre + step * kWholeSample != previous) tryVector(centre + step * kWholeSample);
      }
      previous = centre;
    } while (best_.vector != previous && mayGoOn(window));
  }

  // The step that leaves the window is taken back. After a step, only the five points ahead are new.
  void walkWithDiamond() {
    std::optional<size_t> heading;
    for (;;) {
      const Match centre = best_;
      std::optional<size_t> step;
      for (size_t i = 0; i < kDiamond.size(); ++i) {
        // Accepts the heading and two points to either side of it. With heading 7, point 0 gives 0
        // - 7 + 2 = -5, which wraps in size_t and still leaves 3 modulo 8, so it passes; this
        // relies on the diamond having a power of two of points.
        const bool ahead = !heading || (i - *heading + 2) % kDiamond.size() <= 4;
        if (ahead && tryVector(centre.vector + kDiamond[i] * kWholeSample)) step = i;
      }
      if (!step || !mayGoOn(kWalkWindow)) {
        best_ = centre;
        break;
      }
      heading = step;
    }
    // The diamond steps over the four samples next to its centre, so they are tried last.
    tryAround(best_.vector, kCross, kWholeSample);
  }

 private:
  // A sum of 100 with lambda 5 and a difference of (1, 0) takes 3 + 1 bits and costs 400 + 20 =
  // 420. The division loses nothing only while vector and prediction lie on the same grid.
  Match price(Vector vector, int sad) const {
    const Vector difference = (vector - prediction_) / static_cast<int>(kResolution);
    const int bits = TmcInterleavedGolombLength(SignedCodeNumber(difference.x)) +
                     TmcInterleavedGolombLength(SignedCodeNumber(difference.y));
    return {vector, difference, sad, 4 * sad + context_.lambda * bits};
  }

  Match measure(Vector vector) const {
    return price(vector, sad_(source_, context_.reference.luma(partition_.x, partition_.y, vector)));
  }

  bool tryVector(Vector vector) {
    const Match match = measure(vector);
    if (match.cost >= best_.cost) return false;
    best_ = match;
    return true;
  }

  bool mayGoOn(int window) const {
    const int column = partition_.x + best_.vector.x / kWholeSample;
    const int row = partition_.y + best_.vector.y / kWholeSample;
    return Distance(best_.vector, prediction_) <= window && std::min(column, row) >= -kMaxOverhang &&
           column < context_.source.width - 1 && row < context_.source.height - 1;
  }

  const TmcSearchContext& context_;
  Block partition_;
  Kernels::SadKernel sad_;
  SampleBlock source_;
  Vector prediction_;
  Match best_;
};

// The spread is in sixths: above 18 is Wide, above 12 is Neighbours, and anything less falls back
// to the caller's minimum.
SearchEffort EffortForSpread(int spread, SearchEffort atLeast) {
  if (spread > 3 * kWholeSample) return SearchEffort::Wide;
  return spread > 2 * kWholeSample ? SearchEffort::Neighbours : atLeast;
}

// Two neighbours say less than three, so their agreement is trusted less.
SearchEffort EffortForPair(const Vector* a, const Vector* b) {
  return a && b ? EffortForSpread(Distance(*a, *b), SearchEffort::Neighbours) : SearchEffort::Wide;
}

}  // namespace

// Without a left neighbour the two above are compared; without one above, the left and the
// macroblock before it. If one of such a pair is missing too, the search is Wide. Otherwise both
// others are measured against the left: with left (0, 0), top (12, 0) and corner (0, 18) the
// spread is 18, which gives Neighbours.
SearchEffort ChooseSearchEffort(const VectorField& field, MacroblockPosition at, bool leftIsIntra) {
  if (leftIsIntra) return SearchEffort::Wide;
  const Vector* left = field.find(at.x - 1, at.y);
  const Vector* top = field.find(at.x, at.y - 1);
  const Vector* topRight = field.find(at.x + kMacroblockSize, at.y - 1);
  if (!left) return EffortForPair(top, topRight);
  if (!top) return EffortForPair(left, field.find(at.x - kMacroblockSize - 1, at.y));

  const Vector* corner = topRight ? topRight : field.find(at.x - 1, at.y - 1);
  if (!corner) return EffortForPair(left, top);
  return EffortForSpread(std::max(Distance(*top, *left), Distance(*corner, *left)), SearchEffort::Local);
}

Match SearchFullSamples(const TmcSearchContext& context, MacroblockMode mode, const Block& partition) {
  Search<Resolution::Full> search(context, mode, partition);
  search.startAtPrediction();
  // For an 8x8 partition this accepts a sum of up to 2 * 64 = 128.
  if (search.best().sad <= kSettledErrorPerSample * partition.width * partition.height) {
    Match match = search.best();
    match.settled = true;
    return match;
  }
  // Modes after Inter8x8 ignore the effort and walk straight from the prediction.
  if (mode > MacroblockMode::Inter8x8) {
    search.walkWithCross(kSmallWalkWindow);
    return search.best();
  }

  if (context.effort != SearchEffort::Local) {
    search.tryNeighbours(mode == MacroblockMode::Inter8x8 ? kCandidateWindow8x8 : kCandidateWindow);
  }
  if (context.effort == SearchEffort::Wide) {
    search.tryRing();
    search.walkWithDiamond();
  } else {
    search.walkWithCross(kWalkWindow);
  }
  return search.best();
}

Match RefineToHalfSamples(const TmcSearchContext& context, MacroblockMode mode, const Block& partition,
                          const Match& full) {
  Search<Resolution::Half> search(context, mode, partition);
  search.startAt(full);
  search.tryAround(full.vector, kHalves);
  return search.best();
}

// The search starts from the whole-sample match because a half position cannot be expressed in
// thirds; `half` only says where to look. Whole positions are even and halves odd in sixths, so
// when both parts of `half` are even no third is tried and the whole-sample match is returned,
// priced for this resolution.
Match RefineToThirdSamples(const TmcSearchContext& context, MacroblockMode mode, const Block& partition,
                           const Match& full, Vector half) {
  Search<Resolution::Third> search(context, mode, partition);
  search.startAt(full);
  const bool horizontal = half.x % 2 != 0, vertical = half.y % 2 != 0;
  if (horizontal && vertical) {
    search.tryAround(half, kThirdsAroundDiagonal);
  } else if (horizontal || vertical) {
    search.tryAround(half, horizontal ? kThirdsAroundHorizontal : kThirdsAroundVertical);
  }
  return search.best();
}

}  // namespace kv::tmc
