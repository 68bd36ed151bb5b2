/*
 * Converts interleaved linear sound in 16-bit samples, whatever form comes in or goes out.
 * process() widens the input into samples_, mixes down if the output has fewer channels,
 * resamples, and lets deliver() mix up and store the result. The filters thus run on the smaller
 * channel count. finish() sends the filters' remaining sound along the second half of that path.
 * remix() and resample() build their result in spare_ and swap it with samples_.
 */
#include "standin/sound/linear_stage.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/numeric.h"

namespace kv::standin {

bool IsLinearFormat(FourCC format) {
  return format == "raw "_4cc || format == "twos"_4cc || format == "sowt"_4cc || format == "NONE"_4cc ||
         format == 0;
}

std::optional<LinearForm> LinearFormOf(FourCC format, uint16_t sampleSize) {
  if (!IsLinearFormat(format)) return std::nullopt;
  // Sixteen-bit samples are big-endian unless the format is "sowt", so "raw ", "NONE" and 0 count
  // as big-endian too.
  if (sampleSize == 16) return format == "sowt"_4cc ? LinearForm::Little16 : LinearForm::Big16;
  if (sampleSize != 8) return std::nullopt;
  return format == "twos"_4cc || format == "sowt"_4cc ? LinearForm::Signed8 : LinearForm::Unsigned8;
}

LinearStage::LinearStage(const LinearSound& from, const LinearSound& to)
    : from_(from), to_(to), workChannels_(std::min(from.channels, to.channels)) {
  if (from.rate != to.rate) resamplers_.assign(workChannels_, Resampler(from.rate, to.rate));
}

ByteSpan LinearStage::process(ByteSpan input) {
  if (from_ == to_) return input;
  widen(input);
  remix(from_.channels, workChannels_);
  resample(false);
  return deliver();
}

ByteSpan LinearStage::finish() {
  // samples_ still holds what the last process() delivered, and resample() would feed it to the
  // filters again. When the rate stays, the empty samples_ make finish() answer nothing.
  samples_.clear();
  resample(true);
  return deliver();
}

uint64_t LinearStage::mostFramesFor(uint64_t inputFrames) const {
  return resamplers_.empty() ? inputFrames : resamplers_.front().mostFramesFor(inputFrames);
}

void LinearStage::widen(ByteSpan input) {
  samples_.resize(input.size() / from_.sampleBytes());
  const uint8_t* bytes = input.data();
  const auto load = [&](auto sampleAt) {
    for (size_t i = 0; i < samples_.size(); ++i) samples_[i] = static_cast<int16_t>(sampleAt(i));
  };
  const uint8_t silence = from_.silence();
  switch (from_.form) {
    case LinearForm::Little16:
      return load([=](size_t i) { return LoadLittle<int16_t>(bytes + 2 * i); });
    case LinearForm::Big16:
      return load([=](size_t i) { return LoadBig<int16_t>(bytes + 2 * i); });
    default:
      // The exclusive or turns unsigned bytes into signed ones and leaves signed ones alone: 0xFF
      // becomes 0x7F and then 0x7F00, while 0x00 becomes 0x8000, which the cast in load reads as
      // -32768.
      return load([=](size_t i) { return (bytes[i] ^ silence) << 8; });
  }
}

void LinearStage::remix(size_t fromChannels, size_t toChannels) {
  if (fromChannels == toChannels) return;
  const size_t frames = samples_.size() / fromChannels;
  spare_.assign(frames * toChannels, 0);
  for (size_t frame = 0; frame < frames; ++frame) {
    const int16_t* in = &samples_[frame * fromChannels];
    int16_t* out = &spare_[frame * toChannels];
    // The sum is an int, so loud channels do not overflow, and the division drops the fraction
    // towards zero: -3 and 0 give -1.
    if (toChannels == 1) {
      *out = static_cast<int16_t>(std::accumulate(in, in + fromChannels, 0) / static_cast<int>(fromChannels));
    } else if (fromChannels == 1) {
      std::fill_n(out, toChannels, *in);
    } else {
      std::copy_n(in, std::min(fromChannels, toChannels), out);
    }
  }
  samples_.swap(spare_);
}

void LinearStage::resample(bool last) {
  if (resamplers_.empty()) return;
  channelIn_.resize(samples_.size() / workChannels_);
  for (size_t c = 0; c < workChannels_; ++c) {
    for (size_t i = 0; i < channelIn_.size(); ++i) channelIn_[i] = samples_[i * workChannels_ + c];
    channelOut_.clear();
    resamplers_[c].process(channelIn_, channelOut_);
    if (last) resamplers_[c].finish(channelOut_);
    // Every channel gets equally many frames and has the same rates, so the size set for the first
    // one stays, and later passes keep the samples already interleaved.
    spare_.resize(channelOut_.size() * workChannels_);
    for (size_t i = 0; i < channelOut_.size(); ++i) {
      // The filter can overshoot full scale, so the rounded value is clamped before it is stored.
      spare_[i * workChannels_ + c] = ClampToInt16(static_cast<int>(std::llround(channelOut_[i])));
    }
  }
  samples_.swap(spare_);
}

ByteSpan LinearStage::deliver() {
  remix(workChannels_, to_.channels);
  output_.resize(samples_.size() * to_.sampleBytes());
  uint8_t* bytes = output_.data();
  const auto store = [samples = std::span(samples_)](auto storeAt) {
    for (size_t i = 0; i < samples.size(); ++i) storeAt(i, samples[i]);
  };
  const uint8_t silence = to_.silence();
  if (to_.form == LinearForm::Little16) {
    store([=](size_t i, int16_t sample) { StoreLittle<int16_t>(bytes + 2 * i, sample); });
  } else if (to_.form == LinearForm::Big16) {
    store([=](size_t i, int16_t sample) { StoreBig<int16_t>(bytes + 2 * i, sample); });
  } else {
    // The shift comes before the exclusive or. The low byte is dropped without rounding: for
    // unsigned output, -1 becomes 0xFF and then 0x7F.
    store([=](size_t i, int16_t sample) { bytes[i] = static_cast<uint8_t>(sample >> 8 ^ silence); });
  }
  return output_;
}

}  // namespace kv::standin
