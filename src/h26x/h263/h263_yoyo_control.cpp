#include "h26x/h263/h263_yoyo_control.h"

#include <algorithm>

#include "h26x/common/quantiser.h"
#include "h26x/h263/h263_syntax.h"

namespace kv::h26x {
namespace {

constexpr int kActivityClasses = 256;
constexpr int kSmoothingReach = 5;  // macroblocks
constexpr double kBufferSeconds = 2.0;

int KeyQuantiser(int quantiser) {
  return quantiser > 8 ? quantiser / 2 : std::min(quantiser, 4);
}

int BusyQuantiser(int quantiser) {
  return quantiser >= 10 ? quantiser - 4 : std::min(quantiser, 6);
}

int IntraQuantiser(int quantiser) {
  return quantiser > 16 ? quantiser - 10 : std::min(quantiser, 6);
}

// The activity from which a macroblock belongs to about the busiest sixth of the picture.
int FirstBusyActivity(const H263FrameState& frame) {
  const int count = frame.area.count();
  std::array<int, kActivityClasses> histogram{};
  for (int i = 0; i < count; ++i) ++histogram[frame.activity(i)];

  int median = 0;
  for (int seen = histogram[0]; seen < count / 2;) seen += histogram[++median];

  // The class next above the median is never busy, and is left out of the count.
  int activity = median + 2;
  for (int seen = count / 2; activity < kActivityClasses; ++activity) {
    seen += histogram[activity];
    if (seen >= 5 * count / 6) break;
  }
  return activity;
}

// The quantisers of successive macroblocks, kept within the reach of DQUANT.
class QuantiserRamp {
 public:
  explicit QuantiserRamp(int frameQuantiser) : frameQuantiser_(frameQuantiser) {}

  // A macroblock that wants something other than the frame's quantiser makes those before it lead up to
  // that. Any other gives way itself.
  void append(int wanted, int floor) {
    const int index = count_++;
    quantisers_[index] = wanted = std::max(wanted, floor);
    floors_[index] = floor;
    if (index == 0) return;
    const int step = wanted < frameQuantiser_ ? kMaxQuantiserChange : -kMaxQuantiserChange;
    if (wanted != frameQuantiser_ && leadUpTo(index, step)) return;
    const int previous = quantisers_[index - 1];
    quantisers_[index] = std::clamp(wanted, previous - kMaxQuantiserChange, previous + kMaxQuantiserChange);
  }

  int operator[](int index) const { return quantisers_[index]; }

 private:
  // Answers whether any quantiser changed.
  bool leadUpTo(int index, int step) {
    int older = index - 1;
    for (; older >= std::max(index - kSmoothingReach, 0); --older) {
      const int ramp = quantisers_[older + 1] + step;
      const bool moves =
          step > 0 ? quantisers_[older] > ramp && ramp >= floors_[older] : quantisers_[older] < ramp;
      if (!moves) break;
      quantisers_[older] = ramp;
    }
    return older != index - 1;
  }

  int frameQuantiser_;
  int count_ = 0;
  PerMacroblock<int> quantisers_;
  PerMacroblock<int> floors_;
};

}  // namespace

// The channel model counts the 32-bit words that a picture has left behind it.
void YoyoRateControl::notePicture(size_t bits, PictureKind kind) {
  const size_t wholeWords = (bits - 1) / 32;
  lastBits_ = static_cast<double>(wholeWords * 32);
  lastKind_ = kind;
}

void YoyoRateControl::updateFrameBuffer(const RateLimits& rate) {
  if (!rate.inForce()) return;
  const double seconds = lastBits_ / rate.bitsPerSecond();
  channel_.credit = std::max(channel_.credit - seconds, 0.0);
  if (channel_.credit == 0) channel_.busy += seconds;
  channel_.elapsed += rate.frameSeconds();
  noteChargedQuantiser(lastKind_, frameQuantiser_);
}

void YoyoRateControl::noteChargedQuantiser(PictureKind kind, int quantiser) {
  if (kind == PictureKind::Key) lastKeyQuantiser_ = quantiser;
  if (kind == PictureKind::Predicted) lastInterQuantiser_ = quantiser;
}

void YoyoRateControl::chooseFrameQuantiser(const H263FrameState& frame) {
  const RateLimits& rate = frame.request.rate;
  qualityQuantiser_ = QuantiserForQuality(frame.request.spatialQuality);
  if (frame.key) qualityQuantiser_ = KeyQuantiser(qualityQuantiser_);
  frameQuantiser_ = qualityQuantiser_;
  if (rate.inForce()) {
    frameQuantiser_ = std::max(frameQuantiser_, frame.key ? lastKeyQuantiser_ : lastInterQuantiser_);
    // The channel starts with the sequence. A picture made intra later, for a decoder that lost its
    // reference, leaves it running: its bits still have to pass.
    const bool first = frame.request.number == 0;
    if (first) channel_ = {};
    if (first || targetSeconds_ == 0) targetSeconds_ = rate.frameSeconds();
  }
  mayLower_ = true;
  firstBusyActivity_ = FirstBusyActivity(frame);
  spreadQuantiser(frame);
}

YoyoRateControl::Verdict YoyoRateControl::checkFrameSize(const H263FrameState& frame, size_t bits) {
  const RateLimits& rate = frame.request.rate;
  if (!rate.inForce()) return Verdict::Accept;
  const double seconds = static_cast<double>(bits) / rate.bitsPerSecond();
  const double income = channel_.credit > seconds ? channel_.credit : rate.frameSeconds() - channel_.busy;
  const double slack = channel_.elapsed + income - seconds;

  // The share of a frame time that this picture should take grows steeply with the slack it leaves.
  const double surplus = slack - kBufferSeconds;
  const double cube = surplus * surplus * surplus;
  const double share = frame.key ? 20 * slack / kBufferSeconds + 5 * cube : slack / kBufferSeconds + cube / 4;
  const int distance = frameQuantiser_ - (frame.key ? kMinQuantiser : kMaxQuantiser);
  const double tolerance = distance * distance / 9000.0 + 0.05;

  // Never lowering after a raise is what makes the passes end.
  if (seconds >= (1 + tolerance) * targetSeconds_ * share && frameQuantiser_ < kMaxQuantiser) {
    mayLower_ = false;
    return codeAgain(frame, frameQuantiser_ + 1);
  }
  if (mayLower_ && seconds < (1 - tolerance / 2) * targetSeconds_ * share) {
    const int lower = frameQuantiser_ - (frame.key ? 1 : 2);
    if (lower >= (frame.key ? kMinQuantiser : qualityQuantiser_)) return codeAgain(frame, lower);
  }
  const double leastSlack = kBufferSeconds * (frame.key ? 0.1 : 0.25);
  return slack < leastSlack && !frame.intra ? Verdict::Drop : Verdict::Accept;
}

YoyoRateControl::Verdict YoyoRateControl::codeAgain(const H263FrameState& frame, int quantiser) {
  frameQuantiser_ = quantiser;
  spreadQuantiser(frame);
  return Verdict::CodeAgain;
}

void YoyoRateControl::spreadQuantiser(const H263FrameState& frame) {
  QuantiserRamp ramp(frameQuantiser_);
  for (int i = 0; i < frame.area.count(); ++i) {
    const H263MotionRecord& record = frame.motion.record(frame.area.positionOf(i));
    const int wanted =
        record.activity >= firstBusyActivity_ ? BusyQuantiser(frameQuantiser_) : frameQuantiser_;
    ramp.append(record.intra ? IntraQuantiser(wanted) : wanted, QuantiserFloor(record.activity));
  }
  for (int i = 0; i < grid_.count(); ++i) {
    const MacroblockPosition at = grid_.positionOf(i);
    quantisers_[i] = frame.area.contains(at) ? ramp[frame.area.indexOf(at)] : quantisers_[i - 1];
  }
}

}  // namespace kv::h26x
