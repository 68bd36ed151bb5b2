// Turns a quality or a data rate into quantisers.
//
// Under a data rate, macroblocks of predicted pictures adapt their quantiser to the bits spent so far, the
// excess of a key frame is a debt that the following frames repay, and whole frames are skipped once more
// than a second's bits are overspent. A copy of the controller is a snapshot.
#pragma once

#include <cstdint>
#include <optional>

#include "vq_transform/tmc/settings.h"
#include "vq_transform/tmc/tables.h"

namespace kv::tmc {

struct TmcPerFrameParams {
  uint32_t dataRate = 0;  // bytes per second; 0 to code by quality
  float frameRate = 10;
  int32_t keyFrameRate = 1000;
  int quality = 50;  // percent; above 100 asks for the finest quantiser
  bool forceKeyFrame = false;
  uint32_t packetSize = 0;     // bytes; 0 for none
  bool forceModeZero = false;  // asks for the fast search
};

// Looks for the quantiser that brings a key frame within a quarter of its target.
class KeyFrameFitter {
 public:
  explicit KeyFrameFitter(int64_t targetBits) : targetBits_(targetBits) {}

  // True when the picture is to be coded again with the changed quantiser.
  bool adjust(int64_t bits, int& quantizer);

 private:
  int64_t targetBits_;
  int step_ = 0;
  bool last_ = false;
};

class RateControl {
 public:
  explicit RateControl(PictureSize codedSize) : codedSize_(codedSize) {}

  // Credits the frame's bits when it answers true.
  bool shouldSkipFrame(const TmcPerFrameParams& params, int64_t frameCount);

  void setUpFrame(const TmcPerFrameParams& params, const TmcSettings& settings, bool isFirst);

  // Whether macroblocks may change the quantiser.
  bool isOn() const { return params_.dataRate != 0; }
  int quantizer() const { return quantizer_; }

  // Codes a key frame through `code`, which takes a quantiser and answers the bits. In a stream of nothing
  // but key frames no later frame can repay a miss, so there it is coded again until it fits. A quantiser
  // given is that of a picture that did not fit its buffer, which a snapshot has taken back: there the size
  // is what matters, not the target.
  template <class Code>
  void codeKeyFrame(Code code, std::optional<int> quantizer = std::nullopt) {
    if (quantizer) quantizer_ = *quantizer;
    addToAverage(quantizer_);
    int64_t bits = code(quantizer_);
    if (!quantizer && isOn() && params_.keyFrameRate <= 1) {
      for (KeyFrameFitter fitter(targetBits_); fitter.adjust(bits, quantizer_);) bits = code(quantizer_);
    }
    endKeyFrame(bits);
  }

  // A key frame in place of a predicted picture, which a snapshot has taken back.
  void beginSceneCut();
  void endSceneCut(int64_t bits);

  struct MacroblockRate {
    int quantizer;
    int lambda;  // the weight of a bit against 4 x an absolute difference
  };

  void beginInterFrame();
  MacroblockRate beginMacroblock(int address);
  // The finer quantiser of a macroblock that is refreshed.
  int beginRefresh();
  void accountMacroblock(int64_t bits, int quantizer);
  void endInterFrame(int64_t bits);

 private:
  bool continueSkipping(float frameRate, int64_t frameCount);
  int firstQuantizer() const;
  void addToAverage(int quantizer);
  void endKeyFrame(int64_t bits);
  void endIntraPicture(int64_t bits, int64_t maxDebtFrames);

  PictureSize codedSize_;
  TmcPerFrameParams params_;
  int coarsestQuantizer_ = kMaxQuantizer;
  bool staysNearReference_ = false;

  int64_t targetBitsPerFrame_ = 0;
  int64_t targetBits_ = 0;  // of this frame
  int64_t excessBits_ = 0;  // what predicted pictures have spent beyond their targets

  int quantizer_ = 0;
  int reference_ = 0;  // where the next predicted picture starts
  int olderReference_ = 0;
  int64_t quantizerSum_ = 0;
  bool afterIntra_ = false;
  int averageQuantizer_ = 0;  // of intra pictures
  int64_t averageCount_ = 0;

  int64_t bitDebt_ = 0;
  int64_t debtShare_ = 0;

  int64_t skipLevel_ = 0;  // bits in hand; negative when overspent
  int skipCountdown_ = 0;
  int skipInterval_ = 0;  // one frame in so many is coded while the countdown runs
};

}  // namespace kv::tmc
