// Where the sound lies in a DV frame (IEC 61834-2).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dv/common/dif_layout.h"

namespace kv::sound {

using dv::kAudioBlocksPerSequence;
using dv::kDifSequenceBytes;

// In an audio block.
inline constexpr size_t kAudioPackOffset = dv::kDifIdBytes;
inline constexpr size_t kAudioSamplesOffset = kAudioPackOffset + dv::kPackBytes;

constexpr size_t AudioBlockOffset(size_t sequence, size_t block) {
  return dv::DifBlockOffset(sequence, dv::DifSection::Audio, block);
}

// Each half of a frame holds its samples in rows. A row takes one sample from each of the half's audio
// blocks, in an order that spreads the loss of a block over time.
struct DvAudioLayout {
  constexpr explicit DvAudioLayout(size_t sequencesPerHalf)
      : halfBytes(sequencesPerHalf * kDifSequenceBytes),
        rowLength(sequencesPerHalf * kAudioBlocksPerSequence) {
    for (size_t j = 0; j < rowLength; ++j) {
      const size_t sequence = (j / 3 + 2 * (j % 3)) % sequencesPerHalf;
      const size_t block = 3 * (j % 3) + j / (rowLength / 3);
      firstRow[j] = static_cast<uint32_t>(AudioBlockOffset(sequence, block) + kAudioSamplesOffset);
    }
  }

  constexpr size_t frameBytes() const { return 2 * halfBytes; }
  constexpr size_t sequencesPerHalf() const { return rowLength / kAudioBlocksPerSequence; }

  size_t halfBytes;
  size_t rowLength;
  std::array<uint32_t, 6 * kAudioBlocksPerSequence> firstRow{};  // offsets in the half
};

inline constexpr DvAudioLayout kDvAudio525{dv::kSequences525 / 2};
inline constexpr DvAudioLayout kDvAudio625{dv::kSequences625 / 2};

}  // namespace kv::sound
