#include "sound/pcm/pcm_coding.h"

#include <emmintrin.h>

#include <type_traits>

#include "base/byte_order.h"
#include "base/numeric.h"

namespace kv::sound {
namespace {

// Full scale is 1.0 in floats, and the value one step past the largest sample in integers, as narrowing by
// the top bits has it.
constexpr double kByteFullScale = 128;
constexpr double kWordFullScale = 32768;

template <PcmFormat Format>
using FloatOf = std::conditional_t<Format == PcmFormat::Float32, float, double>;

template <std::endian Order, class T>
T InOrder(T value) {
  return Order == std::endian::native ? value : SwapBytes(value);
}

template <PcmFormat Format, SampleWidth Width, std::endian Order>
void EncodeSample(const uint8_t* samples, size_t index, uint8_t* wide) {
  constexpr bool kBytes = Width == SampleWidth::Byte;
  if constexpr (IsFloat(Format)) {
    using Float = FloatOf<Format>;
    const int sample = kBytes ? (samples[index] - kByteSilence) * 256 : LoadWord(samples, index);
    StoreLittle<Float>(wide, InOrder<Order>(static_cast<Float>(sample) / 32768));
  } else {
    // The sample is repeated into the low bits, so that full scale stays full scale.
    const auto word =
        static_cast<uint16_t>(kBytes ? (samples[index] ^ kByteSilence) * 0x101 : LoadWord(samples, index));
    if constexpr (Format == PcmFormat::Integer24) {
      // High, low, high: the same in both byte orders.
      wide[0] = static_cast<uint8_t>(word >> 8);
      StoreLittle<uint16_t>(wide + 1, word);
    } else {
      StoreLittle<uint32_t>(wide, InOrder<Order>(word) * 0x10001u);
    }
  }
}

// Reverses the bytes of each float in sixteen bytes, unless they are to stay in native order. Doing it twice
// changes nothing, so it serves loading and storing.
template <class Float, std::endian Order>
__m128i FloatsInOrder(__m128i floats) {
  if (Order == std::endian::native) return floats;
  constexpr int kReversed = sizeof(Float) == 4 ? _MM_SHUFFLE(2, 3, 0, 1) : _MM_SHUFFLE(0, 1, 2, 3);
  const __m128i words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(floats, kReversed), kReversed);
  return _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
}

// Makes floats of 16-bit samples eight at a time, exactly as EncodeSample does (a power of two scales without
// rounding), and answers how many it made.
template <class Float, std::endian Order>
size_t EncodeFloatsSse2(const uint8_t* samples, size_t count, uint8_t* wide) {
  const auto store = [&wide](__m128i floats) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(wide), FloatsInOrder<Float, Order>(floats));
    wide += 16;
  };
  size_t done = 0;
  for (; done + 8 <= count; done += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 2 * done));
    for (const __m128i four : {_mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16),
                               _mm_srai_epi32(_mm_unpackhi_epi16(words, words), 16)}) {
      if constexpr (sizeof(Float) == 4) {
        store(_mm_castps_si128(_mm_mul_ps(_mm_cvtepi32_ps(four), _mm_set1_ps(1.0f / 32768))));
      } else {
        const __m128d scale = _mm_set1_pd(1.0 / 32768);
        store(_mm_castpd_si128(_mm_mul_pd(_mm_cvtepi32_pd(four), scale)));
        store(_mm_castpd_si128(
            _mm_mul_pd(_mm_cvtepi32_pd(_mm_shuffle_epi32(four, _MM_SHUFFLE(1, 0, 3, 2))), scale)));
      }
    }
  }
  return done;
}

template <PcmFormat Format, SampleWidth Width, std::endian Order>
void EncodeAll(const uint8_t* __restrict samples, size_t count, uint8_t* __restrict wide) {
  size_t i = 0;
  if constexpr (IsFloat(Format) && Width == SampleWidth::Word) {
    i = EncodeFloatsSse2<FloatOf<Format>, Order>(samples, count, wide);
  }
  // A loop of a few bytes runs at half speed where it happens to straddle a cache line; four samples a
  // round keep that from mattering.
#pragma GCC unroll 4
  for (; i < count; ++i) EncodeSample<Format, Width, Order>(samples, i, wide + i * SampleBytes(Format));
}

// Rounded to the nearest, halves to the even one, and clipped at full scale; not-a-number gives silence.
int ClippedSample(double value, double lowest, double highest, double silence) {
  value = value == value ? value : silence;
  value = value > lowest ? value : lowest;
  return static_cast<int>(RoundHalfToEven(value < highest ? value : highest));
}

// Sixteen bytes of floats, in native order.
template <class Float, std::endian Order>
__m128i LoadFloats(const uint8_t* wide) {
  return FloatsInOrder<Float, Order>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(wide)));
}

// Makes 16-bit samples eight at a time, exactly as DecodeFloats does, and answers how many it made.
template <class Float, std::endian Order>
size_t DecodeFloatsSse2(const uint8_t* wide, double offset, double gain, size_t count, uint8_t* samples) {
  const __m128d offsets = _mm_set1_pd(offset);
  const __m128d gains = _mm_set1_pd(gain);
  const __m128d fullScale = _mm_set1_pd(kWordFullScale);
  const __m128d highest = _mm_set1_pd(INT16_MAX);
  // Only the top needs clipping: whatever is too low converts to a number that the packing saturates. The
  // conversion rounds as the processor is set to, which is to the nearest, halves to the even one.
  const auto convert = [&](__m128d values) {
    const __m128d scaled = _mm_mul_pd(_mm_mul_pd(_mm_sub_pd(values, offsets), gains), fullScale);
    return _mm_cvtpd_epi32(_mm_min_pd(_mm_and_pd(scaled, _mm_cmpord_pd(scaled, scaled)), highest));
  };
  // Four 32-bit samples from the floats at `index`.
  const auto fourAt = [&](size_t index) {
    const uint8_t* at = wide + index * sizeof(Float);
    if constexpr (sizeof(Float) == 4) {
      const __m128 values = _mm_castsi128_ps(LoadFloats<Float, Order>(at));
      return _mm_unpacklo_epi64(convert(_mm_cvtps_pd(values)),
                                convert(_mm_cvtps_pd(_mm_movehl_ps(values, values))));
    } else {
      return _mm_unpacklo_epi64(convert(_mm_castsi128_pd(LoadFloats<Float, Order>(at))),
                                convert(_mm_castsi128_pd(LoadFloats<Float, Order>(at + 16))));
    }
  };
  size_t done = 0;
  for (; done + 8 <= count; done += 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + 2 * done),
                     _mm_packs_epi32(fourAt(done), fourAt(done + 4)));
  }
  return done;
}

template <PcmFormat Format, SampleWidth Width, std::endian Order>
void DecodeFloats(const uint8_t* __restrict wide, FloatRange range, size_t count,
                  uint8_t* __restrict samples) {
  using Float = FloatOf<Format>;
  const double offset = static_cast<Float>(range.offset);
  const double gain = 1.0 / static_cast<Float>(range.fullScale);
  size_t i =
      Width == SampleWidth::Word ? DecodeFloatsSse2<Float, Order>(wide, offset, gain, count, samples) : 0;
  for (; i < count; ++i) {
    const double level = (InOrder<Order>(LoadLittle<Float>(wide + i * sizeof(Float))) - offset) * gain;
    if constexpr (Width == SampleWidth::Byte) {
      samples[i] = static_cast<uint8_t>(
          ClippedSample(level * kByteFullScale + kByteSilence, 0, UINT8_MAX, kByteSilence));
    } else {
      StoreSample<Width>(samples, i, ClippedSample(level * kWordFullScale, INT16_MIN, INT16_MAX, 0));
    }
  }
}

template <PcmFormat Format, SampleWidth Width, std::endian Order>
void DecodeAll(const uint8_t* __restrict wide, FloatRange range, size_t count, uint8_t* __restrict samples) {
  if constexpr (IsFloat(Format)) {
    DecodeFloats<Format, Width, Order>(wide, range, count, samples);
  } else {
    const uint8_t* topWords = wide + (Order == std::endian::big ? 0 : SampleBytes(Format) - 2);
#pragma GCC unroll 8
    for (size_t i = 0; i < count; ++i) {
      StoreSample<Width>(samples, i, InOrder<Order>(LoadLittle<int16_t>(topWords + i * SampleBytes(Format))));
    }
  }
}

// Calls `kernel` with the width and the order as template arguments.
template <class Kernel>
void Specialise(SampleWidth width, std::endian order, Kernel kernel) {
  using enum SampleWidth;
  using enum std::endian;
  if (width == Byte) {
    order == big ? kernel.template operator()<Byte, big>() : kernel.template operator()<Byte, little>();
  } else {
    order == big ? kernel.template operator()<Word, big>() : kernel.template operator()<Word, little>();
  }
}

}  // namespace

template <PcmFormat Format>
void PcmCoding<Format>::Encode(const uint8_t* samples, SampleWidth width, size_t count, uint8_t* wide,
                               std::endian order) {
  Specialise(width, order, [&]<SampleWidth Width, std::endian Order>() {
    EncodeAll<Format, Width, Order>(samples, count, wide);
  });
}

template <PcmFormat Format>
void PcmCoding<Format>::Decode(const uint8_t* wide, std::endian order, FloatRange range, size_t count,
                               uint8_t* samples, SampleWidth width) {
  Specialise(width, order, [&]<SampleWidth Width, std::endian Order>() {
    DecodeAll<Format, Width, Order>(wide, range, count, samples);
  });
}

template struct PcmCoding<PcmFormat::Float32>;
template struct PcmCoding<PcmFormat::Float64>;
template struct PcmCoding<PcmFormat::Integer24>;
template struct PcmCoding<PcmFormat::Integer32>;

}  // namespace kv::sound
