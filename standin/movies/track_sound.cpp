#include "standin/movies/track_sound.h"

#include <algorithm>
#include <cmath>

namespace kv::standin {
namespace {

constexpr int64_t kSilentFramesAtOnce = 4096;
// Frames that have gone out but still lie at the front of those that are ready.
constexpr size_t kMostUsedFrames = 4096;
constexpr float kFullBalance = 128;

// The unit of the resampler's rates, in parts of a hertz.
constexpr double kRateParts = 1024;

int64_t FramesIn(int64_t time, TimeScale scale, double sampleRate) {
  constexpr double kLongest = 1e18;
  return std::llround(std::min(static_cast<double>(time) * sampleRate / scale, kLongest));
}

}  // namespace

TrackSound::TrackSound(const TrackRecord& track, const TimeRecord& start, const MixShape& shape)
    : track_(track),
      shape_(shape),
      position_(FramesIn(start.value, start.scale, shape.sampleRate)),
      ready_(shape.channels) {
  const auto edits = track.edits.edits();
  const auto first =
      std::ranges::find_if(edits, [&](const PlacedEdit& edit) { return frameAt(edit.end()) > position_; });
  beginEdit(first == edits.end() ? nullptr : &*first);
}

Result<size_t> TrackSound::addTo(ChannelSamples& mix) {
  // One frame ahead, so that ended() is true as soon as the last frame has gone out.
  while (edit_ && readyFrames() <= mix[0].size()) KV_TRY(produce());

  const size_t frames = std::min(readyFrames(), mix[0].size());
  for (size_t channel = 0; channel < mix.size(); ++channel) {
    const double* samples = ready_[channel].data() + readyStart_;
    for (size_t i = 0; i < frames; ++i) mix[channel][i] += samples[i];
  }
  readyStart_ += frames;
  if (readyFrames() == 0) dropUsedFrames();
  return frames;
}

// Moving what is left to the front costs as much as it holds, so it waits until many frames have gone out.
void TrackSound::dropUsedFrames() {
  for (std::vector<double>& samples : ready_)
    samples.erase(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(readyStart_));
  readyStart_ = 0;
}

int64_t TrackSound::frameAt(int64_t movieTime) const {
  return FramesIn(movieTime, track_.movie->timeScale, shape_.sampleRate);
}

void TrackSound::beginEdit(const PlacedEdit* edit) {
  edit_ = edit;
  media_.reset();
  resamplers_.clear();
  sourceRate_ = 0;
  // A dwell holds one instant of the sound, which is silence.
  if (!edit || edit->empty() || edit->dwells()) return;
  const double secondsIn = static_cast<double>(position_ - frameAt(edit->start)) / shape_.sampleRate;
  const int64_t offset = std::llround(secondsIn * FixedToDouble(edit->rate) * track_.media->timeScale);
  media_.emplace(*track_.media, edit->mediaTime + offset);
}

// Whatever an edit's media lacks is silence, except in the last edit: rounding makes that one a little longer
// than its media, and the track's sound is to end where the media does.
Status TrackSound::produce() {
  if (readyStart_ >= kMostUsedFrames) dropUsedFrames();
  const size_t before = ready_[0].size();
  const int64_t room = frameAt(edit_->end()) - position_;
  const bool playsMedia = media_.has_value();
  if (playsMedia) KV_TRY(produceFromMedia());

  const int64_t made = playsMedia ? static_cast<int64_t>(ready_[0].size() - before) : kSilentFramesAtOnce;
  const int64_t kept = std::min(made, room);
  for (std::vector<double>& samples : ready_) samples.resize(before + static_cast<size_t>(kept));
  position_ += kept;

  const bool isLast = edit_ == &track_.edits.edits().back();
  if (kept == room || (isLast && playsMedia && !media_)) beginEdit(isLast ? nullptr : edit_ + 1);
  return Status::Ok;
}

Status TrackSound::produceFromMedia() {
  const Status status = media_->next(piece_);
  if (status == Status::EndOfData) {
    drainResamplers();
    media_.reset();
    return Status::Ok;
  }
  KV_TRY(status);
  KV_TRY(useSourceRate(media_->sampleRate() * FixedToDouble(edit_->rate)));

  const std::vector<float>& factors = gainsOf(piece_.size());
  const size_t frames = piece_[0].size();
  const bool unitGains =
      std::ranges::all_of(factors, [](float factor) { return factor == 0 || factor == 1; });
  keepsIntegers_ = keepsIntegers_ && resamplers_.empty() && unitGains && media_->hasIntegers();
  for (size_t to = 0; to < shape_.channels; ++to) {
    // Without a resampler the channel is mixed straight onto the end of what is ready.
    std::vector<double>& mapped = resamplers_.empty() ? ready_[to] : mapped_;
    const size_t start = resamplers_.empty() ? mapped.size() : 0;
    mapped.resize(start + frames);
    const std::span<double> into = std::span(mapped).subspan(start);
    bool first = true;
    for (size_t from = 0; from < piece_.size(); ++from) {
      const float factor = factors[from * shape_.channels + to];
      if (factor == 0) continue;
      // The first channel is added to +0, as to silence, so that a product of -0 still comes out as +0.
      const std::span<const double> source = piece_[from];
      if (std::exchange(first, false)) {
        for (size_t i = 0; i < frames; ++i) into[i] = 0.0 + factor * source[i];
      } else {
        for (size_t i = 0; i < frames; ++i) into[i] += factor * source[i];
      }
    }
    if (first) std::ranges::fill(into, 0.0);
    if (!resamplers_.empty()) resample(to, mapped_);
  }
  return Status::Ok;
}

Status TrackSound::useSourceRate(double rate) {
  if (std::exchange(sourceRate_, rate) == rate) return Status::Ok;
  drainResamplers();
  const auto from = static_cast<uint32_t>(std::min<double>(std::round(rate * kRateParts), UINT32_MAX));
  const auto to = static_cast<uint32_t>(std::round(shape_.sampleRate * kRateParts));
  if (from == to) return Status::Ok;
  if (!Resampler::CanConvert(from, to)) return Status::WrongFormat;
  resamplers_.assign(shape_.channels, Resampler(from, to));
  return Status::Ok;
}

void TrackSound::drainResamplers() {
  for (size_t channel = 0; channel < resamplers_.size(); ++channel) resample(channel, {});
  resamplers_.clear();
}

// The resampler works in floats, which hold 24 bits; a change of rate leaves no more exact. No input
// finishes the channel.
void TrackSound::resample(size_t channel, std::span<const double> input) {
  resampledIn_.assign(input.begin(), input.end());
  resampledOut_.clear();
  if (input.empty()) {
    resamplers_[channel].finish(resampledOut_);
  } else {
    resamplers_[channel].process(resampledIn_, resampledOut_);
  }
  ready_[channel].insert(ready_[channel].end(), resampledOut_.begin(), resampledOut_.end());
}

const std::vector<float>& TrackSound::gainsOf(size_t fromCount) {
  const GainsKey key{fromCount, media_->descriptionIndex(), track_.volume, track_.movie->volume,
                     track_.media->balance};
  if (gainsKey_ != key) {
    gains_ = gains(fromCount);
    gainsKey_ = key;
  }
  return gains_;
}

// Channels go where their roles say, as docs/formats/audio.md has it, when the track's layout and the
// mix's both give roles. Otherwise mono goes to the front pair, and channels that the mix lacks are folded by
// their places onto those it has, at a level that cannot overload them.
std::vector<float> TrackSound::gains(size_t fromCount) const {
  const float volume = static_cast<float>(std::max<int>(track_.volume, 0)) / kFullVolume *
                       static_cast<float>(std::max<int>(track_.movie->volume, 0)) / kFullVolume;
  const size_t toCount = shape_.channels;
  std::vector<float> gains(fromCount * toCount);
  if (shape_.firstDiscreteChannel) {
    for (size_t from = 0; from < fromCount && *shape_.firstDiscreteChannel + from < toCount; ++from)
      gains[from * toCount + *shape_.firstDiscreteChannel + from] = volume;
    return gains;
  }

  const std::optional<std::vector<float>> byRole = gainsByRole(fromCount);
  for (size_t from = 0; from < fromCount; ++from) {
    for (size_t to = 0; to < toCount; ++to) {
      float gain = 0;
      if (byRole) {
        gain = (*byRole)[from * toCount + to];
      } else if (fromCount == 1 ? to <= 1 : from % toCount == to) {
        gain = 1.0f / static_cast<float>(fromCount == 1 ? 1 : (fromCount - to + toCount - 1) / toCount);
      }
      const float away =
          toCount == 1 || to > 1 ? 0 : (to == 0 ? 1 : -1) * track_.media->balance / kFullBalance;
      gains[from * toCount + to] = volume * gain * (1 - std::max(away, 0.0f));
    }
  }
  return gains;
}

std::optional<std::vector<float>> TrackSound::gainsByRole(size_t fromCount) const {
  if (!shape_.layout || !shape_.layout->hasRoles() || shape_.layout->channels() != shape_.channels)
    return std::nullopt;
  const Result<ChannelLayout> own = ChannelLayout::Of(media_->layout());
  if (!own || !own->hasRoles() || own->channels() != fromCount) return std::nullopt;
  std::vector<float> gains = own->mixInto(*shape_.layout);
  if (shape_.foldsWithinFullScale) KeepFoldWithinFullScale(gains, shape_.channels);
  return gains;
}

}  // namespace kv::standin
