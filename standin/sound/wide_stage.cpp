/*
 * Converts interleaved linear sound through floating-point samples, one channel at a time. Each
 * channel is read and scaled into samples_, resampled if the rates differ, and written into its
 * place in output_. process() does this for new input, and finish() then draws out what the
 * resamplers still hold. The buffers are shared between channels and calls, so a channel must be
 * written before the next is read.
 */
#include "standin/sound/wide_stage.h"

#include <algorithm>

#include "standin/sound/float_samples.h"

namespace kv::standin {

bool IsWideLinearFormat(FourCC format) {
  return format == "in24"_4cc || format == "in32"_4cc || format == "fl32"_4cc || format == "fl64"_4cc;
}

std::optional<AudioStreamFormat> FloatSideOf(FourCC format, uint16_t sampleSize, size_t channels,
                                             std::endian order) {
  uint32_t bits = sampleSize;
  uint32_t flags = kPcmIsSignedInteger;
  switch (format) {
    case "in24"_4cc:
      bits = 24;
      break;
    case "in32"_4cc:
      bits = 32;
      break;
    case "fl32"_4cc:
    case "fl64"_4cc:
      bits = format == "fl32"_4cc ? 32 : 64;
      flags = kPcmIsFloat;
      break;
    case "sowt"_4cc:
    case "twos"_4cc:
      // For these formats the sample size decides the layout, and other sizes have none here. The
      // wide formats above ignore sampleSize.
      if (bits != 8 && bits != 16) return std::nullopt;
      order = format == "sowt"_4cc ? std::endian::little : std::endian::big;
      break;
    case "raw "_4cc:
    case "NONE"_4cc:
    case 0:
      if (bits != 8 && bits != 16) return std::nullopt;
      // 8-bit samples of this kind are unsigned, with silence in the middle of their range, while
      // 16-bit ones are signed.
      flags = bits == 8 ? 0 : kPcmIsSignedInteger;
      order = std::endian::big;
      break;
    default:
      return std::nullopt;
  }
  const auto frameBytes = static_cast<uint32_t>(bits / 8 * channels);
  return AudioStreamFormat{
      .format = kLinearPcmFormat,
      .formatFlags = flags | kPcmIsPacked | (order == std::endian::big ? kPcmIsBigEndian : 0),
      .bytesPerPacket = frameBytes,
      .framesPerPacket = 1,
      .bytesPerFrame = frameBytes,
      .channelsPerFrame = static_cast<uint32_t>(channels),
      .bitsPerChannel = bits};
}

WideStage::WideStage(const AudioStreamFormat& from, UnsignedFixed fromRate, const AudioStreamFormat& to,
                     UnsignedFixed toRate, double fullScale, double offset)
    : from_(from),
      to_(to),
      gain_(1 / fullScale),
      offset_(offset),
      workChannels_(std::min(from.channelsPerFrame, to.channelsPerFrame)),
      averages_(to.channelsPerFrame == 1 && from.channelsPerFrame > 1) {
  // Each channel needs its own resampler, since its state carries over between calls. An empty
  // list is what the other methods take to mean that the rate stays.
  if (fromRate != toRate) resamplers_.assign(workChannels_, Resampler(fromRate, toRate));
}

ByteSpan WideStage::process(ByteSpan input) {
  const size_t frames = input.size() / from_.bytesPerFrame;
  output_.clear();
  for (size_t channel = 0; channel < workChannels_; ++channel) {
    readChannel(channel, input.data(), frames);
    // Each channel resizes output_ to the same length, which keeps what earlier channels wrote.
    // This relies on the resamplers giving equal frame counts for equal input.
    writeChannel(channel, false);
  }
  return output_;
}

ByteSpan WideStage::finish() {
  output_.clear();
  // Without resamplers nothing is held back, so the result is empty. Otherwise samples_ is emptied
  // first, so that no old input is fed in again.
  for (size_t channel = 0; channel < workChannels_ && !resamplers_.empty(); ++channel) {
    samples_.clear();
    writeChannel(channel, true);
  }
  return output_;
}

uint64_t WideStage::mostFramesFor(uint64_t inputFrames) const {
  // The resamplers share the same rates, so the first speaks for them all.
  return resamplers_.empty() ? inputFrames : resamplers_.front().mostFramesFor(inputFrames);
}

// Mono is the mean of all channels; otherwise a channel keeps its place.
void WideStage::readChannel(size_t channel, const uint8_t* frames, size_t count) {
  const size_t sampleBytes = from_.bitsPerChannel / 8;
  samples_.resize(count);
  if (!averages_) {
    ReadFloatSamples<double>(from_, frames + channel * sampleBytes, from_.bytesPerFrame, samples_);
  } else {
    std::ranges::fill(samples_, 0.0);
    spare_.resize(count);
    for (size_t source = 0; source < from_.channelsPerFrame; ++source) {
      ReadFloatSamples<double>(from_, frames + source * sampleBytes, from_.bytesPerFrame, spare_);
      for (size_t i = 0; i < count; ++i) samples_[i] += spare_[i];
    }
  }
  const double summed = averages_ ? from_.channelsPerFrame : 1;
  if (summed == 1 && gain_ == 1 && offset_ == 0) return;
  // The offset is in the sum once per channel, so it is taken off as often. With samples 3 and 5,
  // offset 1 and full scale 2, (8 - 2) * 0.5 / 2 is 1.5, the mean of the scaled samples 1 and 2.
  for (double& sample : samples_) sample = (sample - summed * offset_) * gain_ / summed;
}

// Mono goes to every channel, and channels that the input lacks are silent. Samples that stay integers of a
// wider size, as nothing resamples or averages them, are narrowed by their top bits.
void WideStage::writeChannel(size_t channel, bool last) {
  Narrowing narrowing = Narrowing::Round;
  size_t frames = samples_.size();
  if (!resamplers_.empty()) {
    resampleIn_.assign(samples_.begin(), samples_.end());
    resampleOut_.clear();
    resamplers_[channel].process(resampleIn_, resampleOut_);
    if (last) resamplers_[channel].finish(resampleOut_);
    frames = resampleOut_.size();
  } else if (!averages_ && !(from_.formatFlags & kPcmIsFloat) && gain_ == 1 && offset_ == 0) {
    narrowing = Narrowing::KeepTopBits;
  }
  const size_t sampleBytes = to_.bitsPerChannel / 8;
  output_.resize(frames * to_.bytesPerFrame);
  const auto write = [&](size_t place) {
    uint8_t* first = output_.data() + place * sampleBytes;
    if (!resamplers_.empty()) {
      WriteFloatSamples<float>(to_, resampleOut_, first, to_.bytesPerFrame, narrowing);
    } else {
      WriteFloatSamples<double>(to_, samples_, first, to_.bytesPerFrame, narrowing);
    }
  };
  // Mono input has one working channel, written to each output place. Otherwise a channel fills
  // only its own place, and input channels beyond the output's count are dropped unless the output
  // is mono.
  const bool spreads = from_.channelsPerFrame == 1;
  for (size_t place = channel; place < (spreads ? to_.channelsPerFrame : channel + 1); ++place) write(place);
  // The first channel sees to the silent ones.
  if (channel != 0 || spreads) return;
  // Stereo into four channels leaves places 2 and 3 to fill. They go through the sample writer
  // because the zero bytes that resize() leaves are not silence in unsigned samples.
  const std::vector<double> silence(frames);
  for (size_t place = workChannels_; place < to_.channelsPerFrame; ++place) {
    WriteFloatSamples<double>(to_, silence, output_.data() + place * sampleBytes, to_.bytesPerFrame);
  }
}

}  // namespace kv::standin
