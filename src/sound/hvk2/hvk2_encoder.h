// The HVK2 encoder. For each block it takes tones out of the signal, from the longest transforms to the
// shortest, keeps those that matter most and fit the packet, and describes the rest by its levels.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "sound/hvk2/hvk2_levels.h"
#include "sound/hvk2/hvk2_packet.h"
#include "sound/hvk2/hvk2_spectrogram.h"
#include "sound/hvk2/hvk2_synthesis.h"
#include "sound/hvk2/hvk2_tone_finder.h"

namespace kv::hvk2 {

class Hvk2EncoderState {
 public:
  // The sizes are the derived ones, for a bit rate of at least kMinBitRate and a sample rate below 65536.
  explicit Hvk2EncoderState(const Hvk2CodecParameters& parameters);

  // `window` is five blocks of interleaved samples, of which the first is coded; it moves on by one for each
  // call.
  void encodeFrame(std::span<const int16_t> window, MutableByteSpan packet);

 private:
  struct RankedTone {
    Hvk2ToneRecord* tone;
    int resolution;
    int channel;
    uint32_t score;
  };

  void takeWindow(std::span<const int16_t> window);
  void findTones(int resolution);
  void rankTones();
  void keepTones(size_t count, bool returnsWeakOnes);
  int codeTones();
  void codeLevels(int budget);
  void fitTones(int budget);

  Geometry geometry_;
  bool isFirstBlock_ = true;
  Residual residual_;
  Hvk2Spectrogram spectrogram_;
  std::vector<Hvk2ToneFinder> finders_;
  Hvk2Synthesiser synthesiser_;
  Hvk2LevelAnalyser levelAnalyser_;

  // For each resolution, the times of its next two analyses, which lie half a transform apart.
  std::array<std::array<int, 2>, kResolutions> nextTimes_;
  ToneLists tones_;
  ToneLists nextBlockTones_;
  std::vector<RankedTone> ranking_;
  std::array<std::vector<const Hvk2ToneRecord*>, kResolutions> inStreamOrder_;
  Hvk2BitWriter levelPayload_;
  TonePayloads tonePayloads_;
};

}  // namespace kv::hvk2
