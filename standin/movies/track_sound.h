// One track's part of a mix: its sound as its edits play it, at the mix's rate and on the mix's channels.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "standin/audio/channel_layouts.h"
#include "standin/movies/media_sound.h"
#include "standin/sound/resampler.h"

namespace kv::standin {

struct MixShape {
  double sampleRate = 0;
  size_t channels = 0;
  // Where the track's own channels go, unmixed. Without it, they are spread over all.
  std::optional<size_t> firstDiscreteChannel;
  // What the mix's channels are for, where it says.
  std::optional<ChannelLayout> layout;
  // The mix becomes integers: channels folded together share full scale, so that none of them clips.
  bool foldsWithinFullScale = false;
};

class TrackSound {
 public:
  TrackSound(const TrackRecord& track, const TimeRecord& start, const MixShape& shape);

  // Adds the next frames to `mix`, and gives how many there were: fewer than it holds only at the track's
  // end.
  Result<size_t> addTo(ChannelSamples& mix);

  bool ended() const { return !edit_ && readyFrames() == 0; }

  // Whether what it has added so far are the media's integer samples as they are, which nothing has
  // resampled or scaled.
  bool keepsIntegers() const { return keepsIntegers_; }

 private:
  // What the gains depend on.
  struct GainsKey {
    bool operator==(const GainsKey&) const = default;

    size_t fromCount = 0;
    int32_t descriptionIndex = 0;
    int16_t trackVolume = 0;
    int16_t movieVolume = 0;
    int16_t balance = 0;
  };

  int64_t frameAt(int64_t movieTime) const;
  void beginEdit(const PlacedEdit* edit);
  Status produce();
  Status produceFromMedia();
  Status useSourceRate(double rate);
  void drainResamplers();
  void resample(size_t channel, std::span<const double> input);
  size_t readyFrames() const { return ready_[0].size() - readyStart_; }
  void dropUsedFrames();
  // For each of the piece's channels, its gain in each of the mix's; made again only when what it depends on
  // changes.
  const std::vector<float>& gainsOf(size_t fromCount);
  std::vector<float> gains(size_t fromCount) const;
  std::optional<std::vector<float>> gainsByRole(size_t fromCount) const;

  const TrackRecord& track_;
  MixShape shape_;
  int64_t position_;  // of the first frame that has yet to be produced, from the start of the movie
  const PlacedEdit* edit_ = nullptr;
  std::optional<MediaSound> media_;
  double sourceRate_ = 0;
  std::vector<Resampler> resamplers_;  // none while the rates agree
  ChannelSamples piece_;
  std::vector<double> mapped_;
  std::vector<float> resampledIn_;
  std::vector<float> resampledOut_;
  ChannelSamples ready_;
  size_t readyStart_ = 0;  // frames of `ready_` that have gone out, and are dropped only now and then
  std::vector<float> gains_;
  std::optional<GainsKey> gainsKey_;
  bool keepsIntegers_ = true;
};

}  // namespace kv::standin
