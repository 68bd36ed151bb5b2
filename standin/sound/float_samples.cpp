/*
 * Converts linear PCM samples to and from float or double, with full scale at 1. Each sample
 * passes through a 64-bit word that holds its bytes at the top, so one piece of arithmetic serves
 * the different sizes and byte orders. The sample size is chosen once per call, outside the loop,
 * and becomes a template argument. Callers must first check the format with HasFloatSamples, since
 * the conversions do not refuse one.
 */
#include "standin/sound/float_samples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/numeric.h"

namespace kv::standin {
namespace {

// A sample's bytes as the top of a 64-bit word, where the sign is in the same place for every size.
template <size_t Size>
uint64_t LoadWord(const uint8_t* bytes, bool bigEndian) {
  uint64_t word = 0;
  std::memcpy(&word, bytes, Size);
  // Relies on a little-endian host. The 16-bit sample 0x1234 becomes 0x1234000000000000 from
  // either byte order: swapping puts the first byte on top, and shifting by 48 does the same for
  // the last.
  return bigEndian ? SwapBytes(word) : word << (64 - 8 * Size);
}

template <size_t Size>
void StoreWord(uint64_t word, uint8_t* bytes, bool bigEndian) {
  word = bigEndian ? SwapBytes(word) : word >> (64 - 8 * Size);
  std::memcpy(bytes, &word, Size);
}

struct Coding {
  explicit Coding(const AudioStreamFormat& format)
      : isFloat(format.formatFlags & kPcmIsFloat),
        bigEndian(format.formatFlags & kPcmIsBigEndian),
        signFlip(format.formatFlags & kPcmIsSignedInteger ? 0 : uint64_t{1} << 63) {}

  bool isFloat;
  bool bigEndian;
  // Unsigned samples have their zero in the middle of the range. Flipping the top bit makes them
  // signed, as 8-bit 0x80 becomes 0. Float samples do not use it.
  uint64_t signFlip;
};

template <class Sample, size_t Size>
Sample ToFloat(uint64_t word, const Coding& coding) {
  if (!coding.isFloat) {
    // The top 32 bits hold any integer size. 16-bit 0x4000 reads as 0x40000000, and times 2 to the
    // power -31 that is 0.5.
    return static_cast<Sample>(static_cast<int32_t>((word ^ coding.signFlip) >> 32)) *
           static_cast<Sample>(0x1p-31);
  }
  const double value =
      Size == 8 ? std::bit_cast<double>(word) : std::bit_cast<float>(static_cast<uint32_t>(word >> 32));
  // One infinite sample would spoil everything that it is mixed or filtered with.
  constexpr double kLoudest = 1e6;
  return std::isnan(value) ? 0 : static_cast<Sample>(std::clamp(value, -kLoudest, kLoudest));
}

template <class Sample, size_t Size, Narrowing How>
uint64_t FromFloat(Sample value, const Coding& coding) {
  if (coding.isFloat) {
    return Size == 8 ? std::bit_cast<uint64_t>(static_cast<double>(value))
                     : uint64_t{std::bit_cast<uint32_t>(static_cast<float>(value))} << 32;
  }
  // Capped at 4 bytes because this is also compiled for 8, where only the float branch applies.
  constexpr size_t kBits = 8 * std::min<size_t>(Size, 4);
  constexpr double kFullScale = int64_t{1} << (kBits - 1);
  // Full scale itself does not fit: in 16 bits, 1.0 gives 32768 and is held to 32767, while -1.0
  // gives -32768 and fits.
  const double scaled = std::clamp(value * kFullScale, -kFullScale, kFullScale - 1);
  // Rounding turns 2.7 into 3 and -2.3 into -2. Flooring gives 2 and -3, just as cutting the low
  // bits off a two's complement number does.
  const double whole = How == Narrowing::Round ? RoundHalfToEven(scaled) : std::floor(scaled);
  // The shift comes before the flip, so the flip meets the sign bit at the top.
  return static_cast<uint64_t>(static_cast<int32_t>(whole)) << (64 - kBits) ^ coding.signFlip;
}

template <class Work>
void ForSampleSize(const AudioStreamFormat& format, Work work) {
  switch (format.bitsPerChannel) {
    case 8:
      return work.template operator()<1>();
    case 16:
      return work.template operator()<2>();
    case 24:
      return work.template operator()<3>();
    case 32:
      return work.template operator()<4>();
    // Meant for 64-bit floats, but other sizes land here too.
    default:
      return work.template operator()<8>();
  }
}

}  // namespace

bool HasFloatSamples(const AudioStreamFormat& format) {
  const uint32_t bits = format.bitsPerChannel;
  if (format.format != kLinearPcmFormat) return false;
  return format.formatFlags & kPcmIsFloat ? bits == 32 || bits == 64
                                          : bits >= 8 && bits <= 32 && bits % 8 == 0;
}

// `stride` is the distance in bytes between samples of one channel. For interleaved 16-bit stereo
// it is 4, and the right channel starts at byte 2.
template <class Sample>
void ReadFloatSamples(const AudioStreamFormat& format, const uint8_t* first, size_t stride,
                      std::span<Sample> samples) {
  const Coding coding(format);
  ForSampleSize(format, [&]<size_t Size>() {
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = ToFloat<Sample, Size>(LoadWord<Size>(first + i * stride, coding.bigEndian), coding);
    }
  });
}

template <class Sample>
void WriteFloatSamples(const AudioStreamFormat& format, std::span<const Sample> samples, uint8_t* first,
                       size_t stride, Narrowing narrowing) {
  const Coding coding(format);
  ForSampleSize(format, [&]<size_t Size>() {
    const auto store = [&]<Narrowing How>() {
      for (size_t i = 0; i < samples.size(); ++i) {
        StoreWord<Size>(FromFloat<Sample, Size, How>(samples[i], coding), first + i * stride,
                        coding.bigEndian);
      }
    };
    if (narrowing == Narrowing::Round) {
      store.template operator()<Narrowing::Round>();
    } else {
      store.template operator()<Narrowing::KeepTopBits>();
    }
  });
}

// The templates are defined in this file, so other files can link only to the sample types listed
// here.
template void ReadFloatSamples(const AudioStreamFormat&, const uint8_t*, size_t, std::span<float>);
template void ReadFloatSamples(const AudioStreamFormat&, const uint8_t*, size_t, std::span<double>);
template void WriteFloatSamples(const AudioStreamFormat&, std::span<const float>, uint8_t*, size_t,
                                Narrowing);
template void WriteFloatSamples(const AudioStreamFormat&, std::span<const double>, uint8_t*, size_t,
                                Narrowing);

}  // namespace kv::standin
