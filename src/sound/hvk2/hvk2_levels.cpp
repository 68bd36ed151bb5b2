/*
 * Measures the residual with a polyphase filter bank and reduces it to envelopes. For an eighth of
 * a block, 16 steps of the bank give the energies of 32 sub-bands, which become amplitude indexes
 * and then weighted means over groups. The banks keep their history from one eighth and one block
 * to the next, so a block must be measured once and in its turn. The result lives in the analyser,
 * where the next call overwrites it.
 */
#include "sound/hvk2/hvk2_levels.h"
#include "base/numeric.h"

#include <algorithm>

namespace kv::hvk2 {
namespace {

// The low-pass prototype behind the standard's window (table C.1) in units of 2^-21, up to its middle.
constexpr int32_t kPrototype[] = {
    0,     -1,    -1,    -1,    -1,    -1,    -1,    -2,    -2,    -2,    -2,    -3,    -3,    -4,    -4,
    -5,    -5,    -6,    -7,    -7,    -8,    -9,    -10,   -11,   -13,   -14,   -16,   -17,   -19,   -21,
    -24,   -26,   -29,   -31,   -35,   -38,   -41,   -45,   -49,   -53,   -58,   -63,   -68,   -73,   -79,
    -85,   -91,   -97,   -104,  -111,  -117,  -125,  -132,  -139,  -147,  -154,  -161,  -169,  -176,  -183,
    -190,  -196,  -202,  -208,  -213,  -218,  -222,  -225,  -227,  -228,  -228,  -227,  -224,  -221,  -215,
    -208,  -200,  -189,  -177,  -163,  -146,  -127,  -106,  -83,   -57,   -29,   2,     36,    72,    111,
    153,   197,   244,   294,   347,   401,   459,   519,   581,   645,   711,   779,   848,   919,   991,
    1064,  1137,  1210,  1283,  1356,  1428,  1498,  1567,  1634,  1698,  1759,  1817,  1870,  1919,  1962,
    2001,  2032,  2057,  2075,  2085,  2087,  2080,  2063,  2037,  2000,  1952,  1893,  1822,  1739,  1644,
    1535,  1414,  1280,  1131,  970,   794,   605,   402,   185,   -45,   -288,  -545,  -814,  -1095, -1388,
    -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788, -5153, -5517, -5879, -6237, -6589,
    -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585, -9727, -9838, -9916, -9959,
    -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134, -6574, -5959, -5288,
    -4561, -3776, -2935, -2037, -1082, -70,   998,   2122,  3300,  4533,  5818,  7154,  8540,  9975,  11455,
    12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640, 37489,
    39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
    64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856,
    74992, 75038};
// The entries run from 0 to the middle at 256, and the window mirrors them: tap 300 takes entry
// 512 - 300 = 212.
static_assert(std::size(kPrototype) == 257);

// Every other run of 64 taps is negated, as the cosines are that it is folded under.
constexpr auto kAnalysisWindow = [] {
  std::array<float, 512> window{};
  for (int i = 0; i < 512; ++i)
    window[i] = static_cast<float>(kPrototype[std::min(i, 512 - i)] * (i / 64 % 2 == 0 ? 1 : -1)) / (1 << 21);
  return window;
}();

const std::array<Hvk2FilterBank::Samples, 64>& CosineMatrix() {
  // Built on the first call and shared by all filter banks from then on. Row 16 is all ones, since
  // its angle is 0 in every sub-band.
  static const auto kMatrix = [] {
    std::array<Hvk2FilterBank::Samples, 64> matrix;
    for (int i = 0; i < 64; ++i) {
      for (int band = 0; band < kSubBands; ++band)
        matrix[i][band] = static_cast<float>(std::cos((2 * band + 1) * (i - 16) * std::numbers::pi / 64));
    }
    return matrix;
  }();
  return kMatrix;
}

// Weights that are not listed are zero, so a group needs no length: {2, {0.5, 0.3333, 0.1667}}
// covers sub-bands 2 to 4.
struct Group {
  int firstBand;
  std::array<double, 22> weights;
};

// By rate class, from group 1 on: group 0 is the lowest sub-band, which is left to the tones.
constexpr Group kGroups[3][9] = {
    {{1, {0.25, 0.25, 0.2, 0.15, 0.1, 0.05}},
     {3,
      {0.0211, 0.0421, 0.0632, 0.0842, 0.1053, 0.0977, 0.0902, 0.0827, 0.0752, 0.0677, 0.0602, 0.0526, 0.0451,
       0.0376, 0.0301, 0.0226, 0.015, 0.0075}},
     {8, {0.0062, 0.0124, 0.0186, 0.0248, 0.0311, 0.0373, 0.0435, 0.0497, 0.0559, 0.0621, 0.0683,
          0.0745, 0.0807, 0.087,  0.0773, 0.0676, 0.058,  0.0483, 0.0386, 0.029,  0.0193, 0.0097}}},
    {{1, {1}},
     {2, {0.5, 0.3333, 0.1667}},
     {3, {0.1111, 0.2222, 0.3333, 0.2222, 0.1111}},
     {6, {0.0667, 0.1333, 0.2, 0.1714, 0.1429, 0.1143, 0.0857, 0.0571, 0.0286}},
     {9,
      {0.0179, 0.0357, 0.0536, 0.0714, 0.0893, 0.1071, 0.125, 0.1111, 0.0972, 0.0833, 0.0694, 0.0556, 0.0417,
       0.0278, 0.0139}},
     {16,
      {0.0148, 0.0296, 0.0444, 0.0593, 0.0741, 0.0889, 0.1037, 0.1185, 0.1333, 0.1042, 0.0833, 0.0625, 0.0417,
       0.0208}}},
    {{1, {1}},
     {2, {1}},
     {3, {1}},
     {4, {0.5, 0.5}},
     {6, {0.5, 0.3333, 0.1667}},
     {7, {0.0952, 0.1905, 0.2857, 0.2143, 0.1429, 0.0714}},
     {10, {0.0556, 0.1111, 0.1667, 0.2222, 0.1778, 0.1333, 0.0889, 0.0444}},
     {14, {0.0364, 0.0727, 0.1091, 0.1455, 0.1818, 0.1515, 0.1212, 0.0909, 0.0606, 0.0303}},
     {19, {0.0278, 0.0556, 0.0833, 0.1111, 0.1389, 0.1667, 0.1389, 0.1111, 0.0833, 0.0556, 0.0278}}},
};

// By rate class and order: those that the sample rate reaches.
constexpr int kCodedGroups[3][3] = {{2, 3, 3}, {4, 5, 6}, {5, 7, 9}};

// The weighted mean of the group's active sub-bands, turned down a little, and more so in the lowest groups.
uint8_t GroupLevel(const Group& group, int index, std::span<const int> bandLevels) {
  double sum = 0;
  double activeWeight = 0;
  // Dividing by the weight gathered gives a group that is cut off at the last active sub-band a
  // proper mean. With 8 of them active, the group from 6 has weights 0.0667 and 0.1333, and levels
  // 9 and 12 make 2.2 / 0.2 = 11. kCodedGroups admits no group that starts past the active
  // sub-bands, which keeps the divisor above zero.
  for (size_t i = 0; i < group.weights.size() && group.firstBand + i < bandLevels.size(); ++i) {
    sum += group.weights[i] * bandLevels[group.firstBand + i];
    activeWeight += group.weights[i];
  }
  // Index 0 is the first coded group. A mean of 11 stands for an amplitude of 13.47, which the
  // gains of 0.28, 0.392 and 0.56 bring down to index 7 in the first group, 8 in the second and 9
  // in the others.
  const float gain = 0.7f * (index == 0 ? 0.5f : index == 1 ? 0.7f : 1) * 0.8f;
  return static_cast<uint8_t>(
      AmplitudeIndex(gain * AmplitudeOf(AddHalfAndTruncate<int>(sum / activeWeight))));
}

}  // namespace

Hvk2FilterBank::Samples Hvk2FilterBank::step(const Samples& input) {
  std::copy_backward(history_.begin(), history_.end() - kSubBands, history_.end());
  std::ranges::reverse_copy(input, history_.begin());

  std::array<float, 64> folded{};
  // Adds up the eight runs of 64 windowed taps, so that the cosines are applied to 64 values and
  // not to 512.
  for (size_t start = 0; start < history_.size(); start += folded.size()) {
    for (size_t i = 0; i < folded.size(); ++i) folded[i] += history_[start + i] * kAnalysisWindow[start + i];
  }
  const auto& matrix = CosineMatrix();
  Samples output{};
  for (size_t i = 0; i < folded.size(); ++i) {
    for (int band = 0; band < kSubBands; ++band) output[band] += folded[i] * matrix[i][band];
  }
  return output;
}

int GroupCount(int rateClass) {
  return kCodedGroups[rateClass][2] + 1;
}

Hvk2LevelAnalyser::Hvk2LevelAnalyser(const Geometry& geometry)
    : geometry_(geometry),
      activeBands_(std::min(8 << geometry.order, 30)),
      envelopes_(kCodedGroups[geometry.rateClass][geometry.order] * geometry.channels) {}

// Lower sample rates are spread out with zeros, so that a sub-band is equally wide at all of them.
Hvk2LevelAnalyser::BandLevels Hvk2LevelAnalyser::measureEighth(const float* signal,
                                                               Hvk2FilterBank& filterBank) const {
  constexpr int kSteps = 16;
  // The 16 steps use up exactly an eighth of the block: 512 samples of 4096, or 128 of 1024, where
  // a step takes 8 samples with three zeros after each. Scaling by the spread makes up for the
  // level lost to the zeros.
  const int spread = kMaxBlockSize / geometry_.block();
  Hvk2FilterBank::Samples energies{};
  for (int step = 0; step < kSteps; ++step) {
    Hvk2FilterBank::Samples input{};
    for (int i = 0; i < kSubBands; i += spread) input[i] = *signal++ * static_cast<float>(spread);
    const Hvk2FilterBank::Samples output = filterBank.step(input);
    for (int band = 0; band < kSubBands; ++band) energies[band] += output[band] * output[band];
  }
  BandLevels levels;
  // A quarter of the energy of 16 steps gives twice the root mean square: a steady output of 3
  // sums to 144, and the root of 36 is 6, which has index 9.
  std::ranges::transform(energies, levels.begin(),
                         [](float energy) { return AmplitudeIndex(std::sqrt(0.25f * energy)); });
  return levels;
}

std::span<Envelope> Hvk2LevelAnalyser::computeLevels(const Residual& residual) {
  // Makes the first step end on the first frame of the block being coded: at order 2 it reads
  // frames 481 to 512, and origin() is 512.
  const int start = (120 << geometry_.order) + 1;
  const int groups = kCodedGroups[geometry_.rateClass][geometry_.order];
  for (int channel = 0; channel < geometry_.channels; ++channel) {
    for (int eighth = 0; eighth < 8; ++eighth) {
      const BandLevels levels =
          measureEighth(&residual[channel][start + eighth * geometry_.block() / 8], filterBanks_[channel]);
      for (int group = 0; group < groups; ++group) {
        // The channels of a group lie side by side, an order that the encoder relies on when it
        // cuts envelopes from the end.
        envelopes_[group * geometry_.channels + channel][eighth] =
            GroupLevel(kGroups[geometry_.rateClass][group], group, std::span(levels).first(activeBands_));
      }
    }
  }
  return envelopes_;
}

}  // namespace kv::hvk2
