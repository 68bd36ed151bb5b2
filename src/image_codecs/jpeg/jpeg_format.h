// The markers of ITU-T T.81, and the header of a Motion-JPEG field.
//
// A Motion-JPEG frame is one or two fields. In format A a field is a whole JPEG stream with the header in an
// APP1 segment. In format B the header comes first, segments have no markers, and scan data has no stuffed
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "base/byte_reader.h"
#include "base/four_cc.h"

namespace kv::jpeg {

inline constexpr FourCC kStillType = "jpeg"_4cc;
inline constexpr FourCC kFormatA = "mjpa"_4cc;
inline constexpr FourCC kFormatB = "mjpb"_4cc;

inline constexpr uint8_t kMarkerPrefix = 0xFF;
inline constexpr uint8_t kTem = 0x01;
inline constexpr uint8_t kSof0 = 0xC0;
inline constexpr uint8_t kDht = 0xC4;
inline constexpr uint8_t kRst0 = 0xD0;
inline constexpr uint8_t kSoi = 0xD8;
inline constexpr uint8_t kEoi = 0xD9;
inline constexpr uint8_t kSos = 0xDA;
inline constexpr uint8_t kDqt = 0xDB;
inline constexpr uint8_t kDnl = 0xDC;
inline constexpr uint8_t kDri = 0xDD;
inline constexpr uint8_t kApp0 = 0xE0;
inline constexpr uint8_t kApp1 = 0xE1;
inline constexpr uint8_t kApp2 = 0xE2;
inline constexpr uint8_t kCom = 0xFE;

inline constexpr size_t kFieldAlignment = 16;

// Stored big-endian, after a zero word and the tag. Offsets count from the start of the field.
struct MjpegFieldHeader {
  static constexpr size_t kSize = 40;
  static constexpr FourCC kTag = "mjpg"_4cc;

  // Nothing when the bytes are too few or lack the tag.
  static std::optional<MjpegFieldHeader> Read(ByteSpan bytes) {
    ByteReader in(bytes);
    const auto word = [&] { return in.big<uint32_t>(); };
    word();
    const FourCC tag = word();
    const MjpegFieldHeader header{word(), word(), word(), word(), word(), word(), word(), word()};
    return in.ok() && tag == kTag ? std::optional(header) : std::nullopt;
  }

  void store(MutableByteSpan place) const {
    uint8_t* next = place.first(kSize).data();
    for (const uint32_t word : {0u, kTag, fieldSize, paddedSize, nextField, quantTables, huffmanTables,
                                frameHeader, scanHeader, scanData}) {
      StoreBig<uint32_t>(std::exchange(next, next + 4), word);
    }
  }

  uint32_t fieldSize = 0;
  uint32_t paddedSize = 0;
  uint32_t nextField = 0;  // 0 for the last
  uint32_t quantTables = 0;
  uint32_t huffmanTables = 0;
  uint32_t frameHeader = 0;
  uint32_t scanHeader = 0;
  uint32_t scanData = 0;
};

// Readers take 0xFF as a marker, so each one in the scan is followed by a zero. `write` takes a ByteSpan.
template <class Write>
void AddByteStuffing(ByteSpan scan, Write write) {
  static constexpr uint8_t kStuffing[] = {0};
  while (!scan.empty()) {
    const auto* prefix = static_cast<const uint8_t*>(std::memchr(scan.data(), kMarkerPrefix, scan.size()));
    const size_t count = prefix ? prefix + 1 - scan.data() : scan.size();
    write(scan.first(count));
    if (prefix) write(kStuffing);
    scan = scan.subspan(count);
  }
}

}  // namespace kv::jpeg
