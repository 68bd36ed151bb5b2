// The syntax of an HVK2 packet: a header with a checksum, a sub-packet of level envelopes, and one of tones
// for each resolution. Fields are packed from the lowest bit of each byte.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_order.h"
#include "sound/hvk2/hvk2_codes.h"
#include "sound/hvk2/hvk2_model.h"

namespace kv::hvk2 {

// A sub-packet's payload.
class Hvk2BitWriter {
 public:
  void clear();
  ByteSpan bytes() const { return bytes_; }
  // Rounded up to whole bytes.
  int bitCount() const { return 8 * static_cast<int>(bytes_.size()); }

  void putRaw(uint32_t value, int width);
  void putSymbol(CodeTable table, int symbol);
  // As the symbol of its class and its place in the class. Classes double in size at every fourth.
  void putClassed(CodeTable table, int value);

 private:
  std::vector<uint8_t> bytes_;
  int freeBits_ = 0;  // in the last byte
};

// The bits that the headers leave for the payloads.
int PayloadBudget(int packetSize);

// Each of these two replaces what `out` holds.
void CodeEnvelopes(std::span<const Envelope> envelopes, Hvk2BitWriter& out);
// The tones are ordered by time and bin.
void CodeTones(std::span<const Hvk2ToneRecord* const> tones, int resolution, const Geometry& geometry,
               Hvk2BitWriter& out);

using TonePayloads = std::array<Hvk2BitWriter, kResolutions>;

// Fills `packet`; the payloads keep to its budget.
void WriteHvk2Packet(const Hvk2BitWriter& levels, const TonePayloads& tones, const Geometry& geometry,
                     MutableByteSpan packet);

}  // namespace kv::hvk2
