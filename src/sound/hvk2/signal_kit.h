// Fourier transforms of real signals, on KISS FFT. They work in double precision, so that the last bits of a
// platform's sine do not reach the single-precision results.
#pragma once

#include <complex>
#include <memory>
#include <span>

namespace kv::hvk2 {

using Bin = std::complex<float>;

// A spectrum has half as many bins as the signal has samples.
class RealFft {
 public:
  explicit RealFft(int size);
  RealFft(RealFft&&) noexcept;
  ~RealFft();

  // Scaled by 1 / size. The imaginary part of bin 0 holds the value at half the sample rate.
  void forward(const float* signal, std::span<Bin> spectrum);

  // Adds, for every bin, twice the real part of its wave.
  void addInverse(std::span<const Bin> spectrum, float* signal);

 private:
  struct Plan;
  std::unique_ptr<Plan> plan_;
};

inline float Magnitude(Bin bin) {
  return std::sqrt(bin.real() * bin.real() + bin.imag() * bin.imag());
}

}  // namespace kv::hvk2
