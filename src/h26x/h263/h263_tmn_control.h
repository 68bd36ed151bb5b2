// The H.263 rate control for live video: each picture is coded once, with the quantiser of every macroblock
// taken from a model that aims at the picture's share of the data rate.
#pragma once

#include <cstddef>
#include <cstdint>

#include "h26x/common/picture_sequence.h"
#include "h26x/common/rate_model.h"
#include "h26x/h263/h263_rate_control.h"

namespace kv::h26x {

class TmnRateControl final : public QuantiserSource {
 public:
  // A key picture's excess is paid back over `keyFrameRate` pictures.
  TmnRateControl(PictureFormat format, uint32_t keyFrameRate)
      : grid_(format.grid()), keyFrameRate_(keyFrameRate), buffer_(format) {}

  // Answers false when the picture is to be skipped.
  bool startTmnFrame(const H263FrameState& frame, const PictureSequence& sequence);

  // Answers false when the picture is to be discarded.
  bool finishTmnFrame(const H263FrameState& frame, const PictureSequence& sequence, size_t bits);

  // The channel goes on draining the buffer while nothing is sent.
  void noteEmptyPicture();

  int averageQuantiser() const { return averageQuantiser_; }

  int quantiser(int macroblock) const override { return std::max(model_.quantiser(), floors_[macroblock]); }
  void noteGobHeader(size_t bits) override { model_.spend(bits); }
  void noteMacroblock(const MacroblockCost& cost, bool coded) override;

 private:
  void chooseFloors(const H263FrameState& frame);
  void borrowForKey(double bits, uint32_t framesSinceKey);

  MacroblockGrid grid_;
  uint32_t keyFrameRate_;
  RateBuffer buffer_;
  MacroblockRateModel model_{0};
  double target_ = 0;
  double keyDebt_ = 0;  // bits a picture
  PerMacroblock<int> floors_{};
  int averageQuantiser_ = 8;
  int quantiserSum_ = 0;
  int codedCount_ = 0;
};

}  // namespace kv::h26x
