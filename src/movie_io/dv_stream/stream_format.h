// What the DV stream exporter and importer agree on: the kinds of stream, and how much sound a frame carries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "dv/common/dv_format.h"
#include "host/movie_time.h"

namespace kv::dv {

enum class DvFormat : FourCC { Consumer = "dv  "_4cc, Pro = "dvp "_4cc, Pro50 = "dvp5"_4cc };

inline constexpr FourCC kDv50Codec525 = "dv5n"_4cc;
inline constexpr FourCC kDv50Codec625 = "dv5p"_4cc;

// In a header block, the low bits of bytes 4 to 7 name the application: 1 in a professional stream.
inline constexpr size_t kApplicationIdOffset = 4;
inline constexpr size_t kApplicationIdCount = 4;
inline constexpr uint8_t kApplicationIdMask = 0x07;

// In bytes 2 and 3 of a video source control pack.
inline constexpr uint8_t kDisplayMask = 0x07;
inline constexpr uint8_t kWideDisplay = 0x02;
inline constexpr uint8_t kInterlacedFlag = 0x10;

// In byte 1 of an audio source pack.
inline constexpr uint8_t kUnlockedFlag = 0x80;
inline constexpr uint8_t kSampleCountMask = 0x3F;

struct StreamFormat {
  const DvVariant& variant() const { return ntsc ? kDv525 : format == DvFormat::Pro ? kDvPro625 : kDv625; }
  bool isProfessional() const { return format == DvFormat::Pro || format == DvFormat::Pro50; }

  // At 50 Mbit/s a frame is two channels of DIF sequences, one after the other.
  size_t channels() const { return format == DvFormat::Pro50 ? 2 : 1; }
  size_t sequenceCount() const { return channels() * variant().sequenceCount; }
  size_t frameBytes() const { return channels() * variant().frameBytes(); }

  FourCC codecType() const {
    if (format == DvFormat::Pro50) return ntsc ? kDv50Codec525 : kDv50Codec625;
    return variant().codecType;
  }

  DvFormat format = DvFormat::Consumer;
  bool ntsc = true;
  bool progressive = false;
  bool wide = false;
  bool lockedAudio = false;
};

struct AudioRate {
  UnsignedFixed fixed() const { return hertz << 16; }
  uint32_t fewestSamples(bool ntsc) const { return ntsc ? fewest525 : fewest625; }
  uint32_t nominalSamples(bool ntsc) const { return ntsc ? nominal525 : hertz / 25; }

  uint32_t hertz;
  uint8_t code;        // in an audio source pack
  uint32_t fewest525;  // samples in a frame; the pack counts from here
  uint32_t fewest625;
  uint32_t nominal525;
};

inline constexpr AudioRate kAudioRates[] = {
    {32000, 2, 1053, 1264, 1068}, {44100, 1, 1452, 1742, 1472}, {48000, 0, 1580, 1896, 1602}};

// Null for a rate that DV does not have.
const AudioRate* FindAudioRate(UnsignedFixed rate);

// How many samples each frame carries: a list that repeats.
struct Cadence {
  static Cadence Of(const AudioRate& rate, bool ntsc, bool locked);

  uint32_t next();

  std::vector<uint32_t> counts;
  size_t index = 0;
  bool needsExtraSamples = false;  // the list falls short of the rate
  int framesSinceExtra = 0;
};

}  // namespace kv::dv
