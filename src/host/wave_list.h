// The 'wave' extension of a sound description: big-endian atoms that configure a codec, ended by an atom
// of type 0. Sound components are handed a list by its address alone, and so depend on that terminator.
#pragma once

#include <cstdint>
#include <vector>

#include "base/atoms.h"
#include "base/status.h"

namespace kv {

inline constexpr FourCC kWaveFormatAtom = "frma"_4cc;     // the format code the list belongs to
inline constexpr FourCC kWaveByteOrderAtom = "enda"_4cc;  // 16 bits: 1 for little-endian samples

struct WaveExtensionAtomList {
  // Finds the end of the list at `firstAtom`, which may be null.
  static WaveExtensionAtomList At(const void* firstAtom);

  // Whether no 'frma' atom names another format.
  bool belongsTo(FourCC format) const;

  // What the last 'enda' atom says; none without one.
  std::optional<std::endian> byteOrder() const;

  ByteSpan atoms;        // without the terminator
  bool damaged = false;  // it ended at an atom too short for its own head
};

// The intact atoms of `stored` and a terminator. A list from a file or from saved settings goes through
// this before a component or a converter sees it.
std::vector<uint8_t> TerminatedWaveList(ByteSpan stored);

// The list of a PCM format: its code and its byte order.
std::vector<uint8_t> PcmWaveList(FourCC format, std::endian order);

}  // namespace kv
