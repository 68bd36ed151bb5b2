/*
 * Wraps a complex transform of half the length to serve real signals in both directions. Each call
 * works through the plan's two scratch buffers, so one RealFft must not run two calls at once.
 */
#include "sound/hvk2/signal_kit.h"

#include <algorithm>
#include <kissfft/kissfft.hh>
#include <numbers>
#include <vector>

namespace kv::hvk2 {

using Wide = std::complex<double>;

// Both directions treat the even and odd samples as one complex signal of half the length.
struct RealFft::Plan {
  explicit Plan(size_t bins) : forward(bins, false), inverse(bins, true), in(bins), out(bins) {
    for (size_t k = 0; k < bins; ++k)
      oddTurns.push_back(Wide(0, 1) * std::polar(1.0, std::numbers::pi * static_cast<double>(k) /
                                                          static_cast<double>(bins)));
  }

  kissfft<double> forward;
  kissfft<double> inverse;
  std::vector<Wide> oddTurns;
  std::vector<Wide> in;
  std::vector<Wide> out;
};

RealFft::RealFft(int size) : plan_(std::make_unique<Plan>(size / 2)) {}
RealFft::RealFft(RealFft&&) noexcept = default;
// Defined here, where Plan is complete, as the unique_ptr needs that to delete it. A moved-from
// object has no plan left to transform with.
RealFft::~RealFft() = default;

void RealFft::forward(const float* signal, std::span<Bin> spectrum) {
  auto* samples = reinterpret_cast<double*>(plan_->in.data());
  const size_t size = 2 * plan_->in.size();
  std::copy_n(signal, size, samples);
  plan_->forward.transform_real(samples, plan_->out.data());
  const double scale = 1 / static_cast<double>(size);
  std::ranges::transform(plan_->out, spectrum.begin(), [scale](Wide bin) { return Bin(bin * scale); });
}

void RealFft::addInverse(std::span<const Bin> spectrum, float* signal) {
  const size_t bins = plan_->in.size();
  // Even samples travel in the real parts and odd ones in the imaginary parts, so the constant
  // goes into both. The imaginary part of bin 0 is not read, and nothing at half the sample rate
  // is added.
  plan_->in[0] = Wide(2, 2) * double{spectrum[0].real()};
  for (size_t k = 1; k < bins; ++k) {
    const Wide own = spectrum[k];
    const Wide mirrored = std::conj(spectrum[bins - k]);
    plan_->in[k] = own + mirrored + plan_->oddTurns[k] * (own - mirrored);
  }
  plan_->inverse.transform(plan_->in.data(), plan_->out.data());
  const auto* samples = reinterpret_cast<const double*>(plan_->out.data());
  for (size_t i = 0; i < 2 * bins; ++i) signal[i] += static_cast<float>(samples[i]);
}

}  // namespace kv::hvk2
