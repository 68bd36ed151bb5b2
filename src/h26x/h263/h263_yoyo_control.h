// The H.263 rate control for stored video. One quantiser for the picture comes from the spatial quality and
// is spread over the macroblocks by their activity. Under a data rate the picture is coded again, with that
// quantiser going up or down, until it fits a model of the channel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "h26x/h263/h263_rate_control.h"

namespace kv::h26x {

class YoyoRateControl final : public QuantiserSource {
 public:
  enum class Verdict { Accept, CodeAgain, Drop };

  explicit YoyoRateControl(PictureFormat format) : grid_(format.grid()) {}

  // Every picture is noted, whichever control coded it. The last version of a frame is charged by
  // updateFrameBuffer once the next frame has come.
  void notePicture(size_t bits, PictureKind kind);
  void noteFrameQuantiser(int quantiser) { frameQuantiser_ = quantiser; }
  // The quantiser of the last picture of its kind that the channel has taken.
  void noteChargedQuantiser(PictureKind kind, int quantiser);
  void updateFrameBuffer(const RateLimits& rate);

  void chooseFrameQuantiser(const H263FrameState& frame);

  // With CodeAgain, the quantisers have been chosen anew.
  Verdict checkFrameSize(const H263FrameState& frame, size_t bits);

  int quantiser(int macroblock) const override { return quantisers_[macroblock]; }

 private:
  struct Channel {
    double credit = kStartUpSeconds;
    double elapsed = 0;  // the playing time of the frames charged
    double busy = 0;     // their transmit time, once the credit is gone
  };

  Verdict codeAgain(const H263FrameState& frame, int quantiser);
  void spreadQuantiser(const H263FrameState& frame);

  MacroblockGrid grid_;
  Channel channel_;
  double targetSeconds_ = 0;
  double lastBits_ = 0;
  PictureKind lastKind_ = PictureKind::Empty;
  int lastKeyQuantiser_ = 0;
  int lastInterQuantiser_ = 0;

  int qualityQuantiser_ = 0;
  int frameQuantiser_ = 8;
  int firstBusyActivity_ = 0;
  bool mayLower_ = true;
  PerMacroblock<int> quantisers_{};
};

}  // namespace kv::h26x
