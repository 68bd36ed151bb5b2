// H.261 motion estimation and the choice between inter and intra. A three-step search serves the macroblocks
// of odd row and odd column, and the others choose among those neighbours' vectors.
#pragma once

#include <cstdint>

#include "h26x/common/block_matcher.h"
#include "h26x/common/frame.h"
#include "h26x/common/picture.h"

namespace kv::h26x {

struct H261MotionRecord {
  // What the macroblock has left to code, for the rate model.
  int deviation() const { return intra ? intraDeviation : interDeviation; }
  MotionVector codedVector() const { return intra ? MotionVector{} : vector; }

  MotionVector vector;  // -7 to 7 each way
  bool intra = true;
  int intraDeviation = 0;
  int interDeviation = 0;
  int interCodingsLeft = kForcedUpdatePeriod;
};

class H261MotionState {
 public:
  explicit H261MotionState(PictureFormat format) : grid_(format.grid()) {}

  // Comes first for every picture.
  void computeIntraStatistics(const YuvPicture& source, MacroblockGrid area, bool subsampled);

  // Answers whether the picture is a scene cut.
  bool estimateMotion(const YuvPicture& source, const YuvPicture& reference, MacroblockGrid area);
  void markAllIntra();

  const H261MotionRecord& record(MacroblockPosition at) const { return records_[grid_.indexOf(at)]; }
  void noteInterCoding(MacroblockPosition at) { --records_[grid_.indexOf(at)].interCodingsLeft; }

 private:
  using Matcher = BlockMatcher<SampleGrid::Quincunx>;

  MotionVector searchMacroblock(const Matcher& block, const YuvPicture& reference,
                                MacroblockPosition at) const;
  MotionVector testCandidates(const Matcher& block, const YuvPicture& reference, MacroblockPosition at) const;

  MacroblockGrid grid_;
  PerMacroblock<H261MotionRecord> records_{};
};

}  // namespace kv::h26x
