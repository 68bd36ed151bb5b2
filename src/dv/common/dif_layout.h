// The DIF stream of IEC 61834 and SMPTE 314M: a frame is 10 or 12 sequences of 150 blocks of 80 bytes. The
// video codec, the sound codec and the stream components all find their blocks through this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::dv {

inline constexpr size_t kDifBlockBytes = 80;
inline constexpr size_t kDifIdBytes = 3;
inline constexpr size_t kDifSequenceBytes = 150 * kDifBlockBytes;

inline constexpr size_t kSequences525 = 10;
inline constexpr size_t kSequences625 = 12;
inline constexpr size_t kFrameBytes525 = kSequences525 * kDifSequenceBytes;
inline constexpr size_t kFrameBytes625 = kSequences625 * kDifSequenceBytes;

// The top three bits of a block's ID.
enum class DifSection : uint8_t { Header, Subcode, Vaux, Audio, Video };

inline constexpr size_t kSubcodeBlocksPerSequence = 2;
inline constexpr size_t kVauxBlocksPerSequence = 3;
inline constexpr size_t kAudioBlocksPerSequence = 9;
inline constexpr size_t kVideoBlocksPerAudioBlock = 15;

// Where a block lies in the frame. Blocks are numbered within their section.
constexpr size_t DifBlockOffset(size_t sequence, DifSection section, size_t number = 0) {
  constexpr size_t kFirst[] = {0, 1, 3, 6, 7};
  size_t block = kFirst[static_cast<size_t>(section)] + number;
  if (section == DifSection::Audio) block += number * kVideoBlocksPerAudioBlock;
  if (section == DifSection::Video) block += number / kVideoBlocksPerAudioBlock;
  return sequence * kDifSequenceBytes + block * kDifBlockBytes;
}

// Writes the ID of a block of the first channel. The four `arbitraryBits` are the writer's to use.
constexpr void WriteDifId(uint8_t* block, size_t sequence, DifSection section, size_t number,
                          uint8_t arbitraryBits = 0xF) {
  block[0] = static_cast<uint8_t>(static_cast<int>(section) << 5 | 0x10 | arbitraryBits);
  block[1] = static_cast<uint8_t>(sequence << 4 | 7);
  block[2] = static_cast<uint8_t>(number);
}

// Subcode, VAUX and audio blocks carry packs, whose first byte is their type.
inline constexpr size_t kPackBytes = 5;
inline constexpr uint8_t kTimeCodePack = 0x13;
inline constexpr uint8_t kBinaryGroupPack = 0x14;
inline constexpr uint8_t kVideoSourcePack = 0x60;
inline constexpr uint8_t kVideoSourceControlPack = 0x61;
inline constexpr uint8_t kRecordingDatePack = 0x62;
inline constexpr uint8_t kRecordingTimePack = 0x63;
inline constexpr uint8_t kAudioSourcePack = 0x50;
inline constexpr uint8_t kAudioSourceControlPack = 0x51;

// Where the source packs lie in the frame. The video's control pack comes next, and the audio's one block on.
constexpr size_t VideoSourcePackOffset(size_t sequence) {
  return kDifIdBytes + (sequence % 2 ? DifBlockOffset(sequence, DifSection::Vaux, 0)
                                     : DifBlockOffset(sequence, DifSection::Vaux, 2) + 9 * kPackBytes);
}

constexpr size_t VideoControlPackOffset(size_t sequence) {
  return VideoSourcePackOffset(sequence) + kPackBytes;
}

constexpr size_t AudioSourcePackOffset(size_t sequence) {
  return DifBlockOffset(sequence, DifSection::Audio, sequence % 2 ? 0 : 3) + kDifIdBytes;
}

constexpr size_t AudioControlPackOffset(size_t sequence) {
  return DifBlockOffset(sequence, DifSection::Audio, sequence % 2 ? 1 : 4) + kDifIdBytes;
}

}  // namespace kv::dv
