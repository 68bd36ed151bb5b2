/*
 * Fills the blocks of one DIF sequence that carry no video, inside a buffer that holds the whole
 * frame. WriteDifSequenceHeaderBlocks first gives the header, subcode, VAUX and audio blocks their
 * IDs and sets their payloads to 0xFF. The helpers above it then write the bytes that have
 * something to say. The order matters: bytes the helpers skip must already be 0xFF, and a later
 * fill would wipe what they wrote.
 */
#include "dv/encoder/sequence_headers.h"

#include <algorithm>
#include <array>

namespace kv::dv {
namespace {

using Pack = std::array<uint8_t, kPackBytes>;

constexpr uint8_t kNoInformation = 0xFF;
constexpr Pack kZeroTimeCode{kTimeCodePack, 0x40, 0, 0, 0};
constexpr Pack kZeroBinaryGroups{kBinaryGroupPack, 0, 0, 0, 0};

// Sets the first five payload bytes; the rest of the block keeps the 0xFF of the fill.
void WriteHeader(const DvVariant& variant, uint8_t* payload) {
  const uint8_t applicationId = variant.isSmpte314 ? 1 : 0;
  payload[0] = variant.is625 ? 0xBF : 0x3F;
  payload[1] = 0xF8 | applicationId;                  // of the track
  std::fill_n(payload + 2, 3, 0x78 | applicationId);  // of audio, video and subcode, all marked as present
}

// Each subcode block holds six sync blocks: two ID bytes, a parity byte and a pack.
void WriteSubcode(size_t number, bool inFirstHalf, uint8_t* payload) {
  constexpr size_t kSyncBlocks = 6, kSyncIdBytes = 3;
  for (size_t i = 0; i < kSyncBlocks; ++i) {
    uint8_t* sync = payload + i * (kSyncIdBytes + kPackBytes);
    // Numbers the sync blocks through the whole sequence: subcode block 1 with i = 5 gives k = 11.
    const size_t k = number * kSyncBlocks + i;
    const bool hasApplicationId = k == 0 || k == 6 || k == 11;
    sync[0] = (inFirstHalf ? 0x80 : 0) | (hasApplicationId ? 0 : 0x70);
    sync[1] = static_cast<uint8_t>(k);
    // In the first half of the sequences, k % 3 of 0, 1 and 2 gives time code, binary groups and
    // time code. In the second half only k % 3 == 0 gets a pack, and the others stay 0xFF.
    if (inFirstHalf || k % 3 == 0)
      std::ranges::copy(k % 3 == 1 ? kZeroBinaryGroups : kZeroTimeCode, sync + kSyncIdBytes);
  }
}

void WriteVideoPacks(const DvVariant& variant, const FrameLabels& labels, uint8_t* packs) {
  constexpr uint8_t k50Fields = 0x20, kWideDisplay = 0x02, kInterlaced = 0x10, k625Broadcast = 0x01;
  const Pack source{kVideoSourcePack, 0xFF, 0xFF, variant.is625 ? k50Fields : uint8_t{0}, 0xFF};
  // An interlaced 625-line frame gives 0xEC | 0x10 | 0x01 = 0xFD in byte 3, and a progressive
  // 525-line one leaves 0xEC. A wide picture turns byte 2 from 0xC8 into 0xCA.
  const Pack control{kVideoSourceControlPack, 0x33,
                     static_cast<uint8_t>(0xC8 | (labels.wide ? kWideDisplay : 0)),
                     static_cast<uint8_t>(0xEC | (labels.progressive ? 0 : kInterlaced) |
                                          (variant.is625 ? k625Broadcast : 0)),
                     0xFF};
  std::ranges::copy(source, packs);
  std::ranges::copy(control, packs + kPackBytes);
}

}  // namespace

void WriteDifSequenceHeaderBlocks(const DvVariant& variant, const FrameLabels& labels, size_t sequence,
                                  uint8_t* frame) {
  const auto payload = [&](DifSection section, size_t number) {
    return frame + DifBlockOffset(sequence, section, number) + kDifIdBytes;
  };
  const auto writeEmptyBlocks = [&](DifSection section, size_t count, uint8_t arbitraryBits) {
    for (size_t number = 0; number < count; ++number) {
      WriteDifId(payload(section, number) - kDifIdBytes, sequence, section, number, arbitraryBits);
      std::fill_n(payload(section, number), kDifBlockBytes - kDifIdBytes, kNoInformation);
    }
  };
  writeEmptyBlocks(DifSection::Header, 1, 0xF);
  writeEmptyBlocks(DifSection::Subcode, kSubcodeBlocksPerSequence, 0xF);
  // VAUX and audio IDs carry the frame's counter where the two kinds above carry ones.
  writeEmptyBlocks(DifSection::Vaux, kVauxBlocksPerSequence, labels.counter);
  writeEmptyBlocks(DifSection::Audio, kAudioBlocksPerSequence, labels.counter);

  WriteHeader(variant, payload(DifSection::Header, 0));
  for (size_t number = 0; number < kSubcodeBlocksPerSequence; ++number)
    WriteSubcode(number, sequence < variant.sequenceCount / 2, payload(DifSection::Subcode, number));
  WriteVideoPacks(variant, labels, frame + VideoSourcePackOffset(sequence));
}

}  // namespace kv::dv
