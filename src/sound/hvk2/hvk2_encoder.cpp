/*
 * Codes one block per call. The new samples join a residual that lasts between calls, and tones
 * are found in it and subtracted, one resolution after another. The tones are then ranked and
 * thinned to an estimate, the levels are measured on what remains, and further tones are dropped
 * until the rest fit beside the levels. The ranking points into the tone lists, so these must not
 * grow between ranking and writing.
 */
#include "sound/hvk2/hvk2_encoder.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <numeric>
#include <utility>

namespace kv::hvk2 {
namespace {

Geometry GeometryOf(const Hvk2CodecParameters& parameters) {
  // Blocks of 1024, 2048 and 4096 frames give orders 0, 1 and 2; the zero bits are counted, so the
  // size has to be a power of two.
  return {std::countr_zero(static_cast<unsigned>(parameters.blockSize / 1024)), parameters.channels,
          parameters.bitRate <= 8000   ? 0
          : parameters.bitRate < 16000 ? 1
                                       : 2};
}

// From what an envelope and a tone take on average.
size_t ExpectedToneCount(const Geometry& geometry, int budget) {
  constexpr int kBitsPerEnvelope = 25;
  const int bitsPerTone = geometry.channels == 1 && geometry.order == 2 ? 14 : 13;
  // Counts channels of tones, as the ranking does. With one channel, order 2 and rate class 2, 9
  // envelopes take 225 bits, so a budget of 2225 leaves 2000 / 14 = 142.
  return std::max(0, (budget - kBitsPerEnvelope * (GroupCount(geometry.rateClass) - 1) * geometry.channels) /
                         bitsPerTone);
}

}  // namespace

Hvk2EncoderState::Hvk2EncoderState(const Hvk2CodecParameters& parameters)
    : geometry_(GeometryOf(parameters)),
      spectrogram_(geometry_),
      synthesiser_(geometry_),
      levelAnalyser_(geometry_) {
  for (std::vector<float>& signal : residual_) signal.resize(kWindowBlocks * geometry_.block());
  for (int resolution = 0; resolution < kResolutions; ++resolution) {
    finders_.emplace_back(geometry_, resolution);
    nextTimes_[resolution] = {geometry_.transformSize(resolution), geometry_.transformSize(resolution) / 2};
  }
}

// Only the last block is new: the others already lack the tones found in them.
void Hvk2EncoderState::takeWindow(std::span<const int16_t> window) {
  const size_t block = geometry_.block();
  for (int channel = 0; channel < geometry_.channels; ++channel) {
    std::vector<float>& signal = residual_[channel];
    std::shift_left(signal.begin(), signal.end(), geometry_.block());
    for (size_t i = isFirstBlock_ ? 0 : signal.size() - block; i < signal.size(); ++i)
      signal[i] = window[i * geometry_.channels + channel];
  }
  spectrogram_.advance(residual_, std::exchange(isFirstBlock_, false));
  // Tones that the last call found at the very end of its block start this one. The lists swapped
  // out are already written and can be cleared.
  std::swap(tones_, nextBlockTones_);
  for (auto& tones : nextBlockTones_) tones.clear();
}

void Hvk2EncoderState::findTones(int resolution) {
  // Times beyond this block wait for a later call. At resolution 4 with a block of 1024 they start
  // as 2048 and 1024: the first is skipped and becomes 1024, the second is analysed and becomes
  // 3072 - 1024 = 2048, so the two take turns.
  for (int& time : nextTimes_[resolution]) {
    for (; time <= geometry_.block(); time += geometry_.transformSize(resolution)) {
      for (Hvk2ToneRecord tone :
           finders_[resolution].analyse(residual_, time, spectrogram_.transientMeasure(resolution, time))) {
        for (int channel = 0; channel < geometry_.channels; ++channel) {
          if (tone.channels[channel].active()) synthesiser_.subtract(resolution, tone, channel);
        }
        tone.time %= geometry_.block();
        (time < geometry_.block() ? tones_ : nextBlockTones_)[resolution].push_back(tone);
      }
      // Subtracting is not handed the residual, but flushing is: without it the next analysis
      // would search a signal that still holds these tones.
      synthesiser_.flush(residual_);
    }
    time -= geometry_.block();
  }
}

void Hvk2EncoderState::rankTones() {
  ranking_.clear();
  for (int resolution = 0; resolution < kResolutions; ++resolution) {
    for (Hvk2ToneRecord& tone : tones_[resolution]) {
      for (int channel = 0; channel < geometry_.channels; ++channel) {
        if (!tone.channels[channel].active()) continue;
        const double score =
            512.0 * spectrogram_.importance(resolution, tone, tone.channels[channel].amplitude);
        ranking_.push_back(
            {&tone, resolution, channel, static_cast<uint32_t>(std::min<double>(score, UINT32_MAX))});
      }
    }
  }
  std::ranges::stable_sort(ranking_, std::greater(), &RankedTone::score);
}

// A weak tone that is dropped is more like noise than like nothing, so the levels may as well describe it.
void Hvk2EncoderState::keepTones(size_t count, bool returnsWeakOnes) {
  for (; ranking_.size() > count; ranking_.pop_back()) {
    const auto& [tone, resolution, channel, score] = ranking_.back();
    // The record stays in its list, which the ranking points into; its inactive state is what
    // keeps the channel out of the packet.
    const ToneState was = std::exchange(tone->channels[channel].state, ToneState::Inactive);
    if (returnsWeakOnes && was == ToneState::Weak) synthesiser_.add(resolution, *tone, channel);
  }
  synthesiser_.flush(residual_);
}

// Answers the bits that they take.
int Hvk2EncoderState::codeTones() {
  int bits = 0;
  for (int resolution = 0; resolution < kResolutions; ++resolution) {
    CodeTones(inStreamOrder_[resolution], resolution, geometry_, tonePayloads_[resolution]);
    bits += tonePayloads_[resolution].bitCount();
  }
  return bits;
}

// Envelopes that do not fit are flattened, from the highest down, and then silenced.
void Hvk2EncoderState::codeLevels(int budget) {
  const std::span<Envelope> envelopes = levelAnalyser_.computeLevels(residual_);
  CodeEnvelopes(envelopes, levelPayload_);
  for (const bool silences : {false, true}) {
    // Envelopes lie by group and then by channel, so going backwards meets the highest groups
    // first. A flattened one codes as a single segment: levels that add up to 89 all become (89 +
    // 4) / 8 = 11.
    for (auto envelope = envelopes.rbegin();
         envelope != envelopes.rend() && levelPayload_.bitCount() >= budget; ++envelope) {
      envelope->fill(
          silences ? 0
                   : static_cast<uint8_t>((std::accumulate(envelope->begin(), envelope->end(), 0) + 4) / 8));
      CodeEnvelopes(envelopes, levelPayload_);
    }
  }
}

void Hvk2EncoderState::fitTones(int budget) {
  for (int resolution = 0; resolution < kResolutions; ++resolution) {
    auto& ordered = inStreamOrder_[resolution];
    for (const Hvk2ToneRecord& tone : tones_[resolution]) {
      if (tone.channels[0].active() || tone.channels[1].active()) ordered.push_back(&tone);
    }
    std::ranges::sort(ordered, {},
                      [](const Hvk2ToneRecord* tone) { return std::pair(tone->time, tone->bin); });
  }
  for (int bits = codeTones(); bits >= budget && !ranking_.empty(); bits = codeTones()) {
    // Shrinks the ranking in proportion, and by at least one so that the loop ends: 120 entries
    // that take 3000 bits against a budget of 2500 become 100. Weak tones are not returned here,
    // as the levels are already coded.
    keepTones(std::min(ranking_.size() * std::max(budget, 0) / bits, ranking_.size() - 1), false);
  }
}

void Hvk2EncoderState::encodeFrame(std::span<const int16_t> window, MutableByteSpan packet) {
  takeWindow(window);
  for (int resolution = kResolutions - 1; resolution >= 0; --resolution) findTones(resolution);

  const int budget = PayloadBudget(static_cast<int>(packet.size()));
  rankTones();
  keepTones(ExpectedToneCount(geometry_, budget), true);

  // Even without tones, their sub-packets advance through the block.
  for (auto& ordered : inStreamOrder_) ordered.clear();
  codeLevels(budget - codeTones());
  fitTones(budget - levelPayload_.bitCount());
  WriteHvk2Packet(levelPayload_, tonePayloads_, geometry_, packet);
}

}  // namespace kv::hvk2
