/*
 * Times the coding of four seconds of 16-bit stereo to 'HVK2' through the host's sound conversion,
 * against real time.
 */
#include "support/comparison.h"
#include "support/must.h"
#include "support/sound_conversion.h"
#include "support/test_sounds.h"

namespace kv::bench {
namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 4;

void Compress(benchmark::State& state) {
  // One channel sweeps from 100 to 8000 Hz and the other is noise, so the coder meets both tonal
  // and random sound.
  const test::Bytes sound = test::AsBytes(
      test::Interleave(test::Sweep(kSeconds * kRate, 100, 8000, kRate), test::Noise(kSeconds * kRate)));
  const test::SoundConversion conversion{test::SoundFormat("sowt"_4cc, 2), test::SoundFormat("HVK2"_4cc, 2)};
  for (auto _ : state) test::Must(conversion.run(sound));
}

// A thirtieth of real time allows about 0.13 s for the 4 s.
const Comparison kHvk2({.subject = "HVK2, 4 s of 44.1 kHz stereo",
                        .ours = Compress,
                        .peer = RealTime(kSeconds),
                        .atMost = 1.0 / 30});

}  // namespace
}  // namespace kv::bench
