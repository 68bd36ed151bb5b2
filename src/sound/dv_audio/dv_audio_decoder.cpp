#include "sound/dv_audio/dv_audio_decoder.h"

#include <algorithm>
#include <array>

#include "base/byte_order.h"
#include "base/numeric.h"

namespace kv::sound {
namespace {

constexpr uint8_t kSourcePackHeader = 0x50;
constexpr unsigned kFourChannelType = 2;
constexpr int16_t kDamaged16 = INT16_MIN;
constexpr unsigned kDamaged12 = 0x800;

struct FrameCounts {
  uint32_t least;  // what AF_SIZE is added to
  uint32_t nominal;
};

struct Sampling {
  uint32_t rate;
  FrameCounts at525;
  FrameCounts at625;
};

// By the SMP field.
constexpr std::array<Sampling, 3> kSamplings = {{{48000, {1580, 1602}, {1896, 1920}},
                                                 {44100, {1452, 1472}, {1742, 1764}},
                                                 {32000, {1053, 1068}, {1264, 1280}}}};

// By the unsigned code. The slope doubles with every 256 codes from 512 on.
constexpr auto kExpanded12 = [] {
  std::array<int16_t, 4096> table{};
  for (int code = 0; code < 2048; ++code) {
    const int shift = std::max((code >> 8) - 1, 0);
    table[code] = static_cast<int16_t>((code - 256 * shift) << shift);
    table[4095 - code] = static_cast<int16_t>(~table[code]);
  }
  return table;
}();

const uint8_t* FindSourcePack(const uint8_t* frame) {
  for (size_t sequence = 0; sequence < kMinDvFrameBytes / kDifSequenceBytes; ++sequence) {
    for (size_t block = 0; block < kAudioBlocksPerSequence; ++block) {
      const uint8_t* pack = frame + AudioBlockOffset(sequence, block) + kAudioPackOffset;
      if (*pack == kSourcePackHeader) return pack;
    }
  }
  return nullptr;
}

DvQuantisation QuantisationOf(unsigned field) {
  if (field == 1) return DvQuantisation::Nonlinear12;
  return field <= 2 ? DvQuantisation::Linear16 : DvQuantisation::Unknown;
}

// Calls `visit` with each sample's place in the first and in the second half, in order of time.
template <class Visit>
void ForEachPlace(const uint8_t* frame, const DvAudioLayout& layout, size_t count, size_t width,
                  Visit visit) {
  for (size_t done = 0; done < count; done += layout.rowLength, frame += width) {
    const size_t length = std::min(layout.rowLength, count - done);
    for (size_t j = 0; j < length; ++j) {
      const uint8_t* place = frame + layout.firstRow[j];
      visit(place, place + layout.halfBytes);
    }
  }
}

// One half is the left channel and the other the right.
void DecodeLinear(const uint8_t* frame, const DvAudioLayout& layout, size_t count, int16_t* samples) {
  const auto next = [](int16_t& lastGood, const uint8_t* place) {
    const auto sample = LoadBig<int16_t>(place);
    return lastGood = sample == kDamaged16 ? lastGood : sample;
  };
  int16_t left = 0;
  int16_t right = 0;
  ForEachPlace(frame, layout, count, 2, [&](const uint8_t* first, const uint8_t* second) {
    *samples++ = next(left, first);
    *samples++ = next(right, second);
  });
}

struct NonlinearPair {
  void read(const uint8_t* place) {
    const unsigned leftCode = place[0] << 4 | place[2] >> 4;
    const unsigned rightCode = place[1] << 4 | (place[2] & 0xF);
    if (leftCode != kDamaged12) left = kExpanded12[leftCode];
    if (rightCode != kDamaged12) right = kExpanded12[rightCode];
  }

  int left = 0;
  int right = 0;
};

// A writer that leaves the second pair empty fills its blocks with ones, which read as -1, and says so in the
// pair's control packs: their recording mode is "not recorded". Such a pair must not be mixed in.
bool SecondPairRecorded(const uint8_t* frame, const DvAudioLayout& layout) {
  constexpr unsigned kNotRecorded = 7;
  const size_t half = layout.sequencesPerHalf();
  for (size_t sequence = half; sequence < 2 * half; ++sequence) {
    const uint8_t* pack = frame + dv::AudioControlPackOffset(sequence);
    if (pack[0] == dv::kAudioSourceControlPack) return (pack[2] >> 3 & 7) != kNotRecorded;
  }
  return true;
}

// Each half is a stereo pair, and the two are mixed.
void DecodeNonlinear(const uint8_t* frame, const DvAudioLayout& layout, size_t count, int16_t* samples) {
  const bool mixes = SecondPairRecorded(frame, layout);
  NonlinearPair main;
  NonlinearPair dubbed;
  ForEachPlace(frame, layout, count, 3, [&](const uint8_t* first, const uint8_t* second) {
    main.read(first);
    if (mixes) dubbed.read(second);
    *samples++ = ClampToInt16(main.left + dubbed.left);
    *samples++ = ClampToInt16(main.right + dubbed.right);
  });
}

}  // namespace

uint32_t DvFrameInfo::mostNominalFrames() const {
  return (is625 ? kSamplings[0].at625 : kSamplings[0].at525).nominal;
}

DvFrameInfo ReadDvFrameInfo(const uint8_t* frame) {
  DvFrameInfo info{.is625 = (frame[3] & 0x80) != 0};  // DSF, in the header block
  const uint8_t* pack = FindSourcePack(frame);
  if (!pack) return info;

  info.fourChannels = (pack[3] & 0x1F) == kFourChannelType;
  const unsigned samplingField = pack[4] >> 3 & 7;
  if (samplingField >= kSamplings.size()) return info;

  info.is625 = (pack[3] & 0x20) != 0;
  const Sampling& sampling = kSamplings[samplingField];
  const FrameCounts& counts = info.is625 ? sampling.at625 : sampling.at525;
  info.sound = {.rate = sampling.rate,
                .frames = counts.least + (pack[1] & 0x3F),
                .nominalFrames = counts.nominal,
                .quantisation = QuantisationOf(pack[4] & 7)};
  return info;
}

void DecodeDvSound(const uint8_t* frame, const DvAudioLayout& layout, const DvFrameSound& sound,
                   int16_t* samples) {
  switch (sound.quantisation) {
    case DvQuantisation::Linear16:
      return DecodeLinear(frame, layout, sound.frames, samples);
    case DvQuantisation::Nonlinear12:
      return DecodeNonlinear(frame, layout, sound.frames, samples);
    case DvQuantisation::Unknown:
      std::fill_n(samples, 2 * sound.frames, 0);
  }
}

}  // namespace kv::sound
