/*
 * Turns levels and tones into the bytes of a packet. They are coded into bit writers, one for each
 * sub-packet, whose sizes the encoder holds against the budget before the packet is put together
 * and its checksum set. Symbols go through Huffman tables, with an escape for those that have no
 * code. Tones are coded by steps in time and bin, so they must come in order.
 */
#include "sound/hvk2/hvk2_packet.h"

#include <algorithm>
#include <bit>
#include <numeric>
#include <utility>

#include "base/byte_writer.h"

namespace kv::hvk2 {
namespace {

constexpr uint8_t kChecksummedPacket = 2;
constexpr uint8_t kLevelSubPacket = 9;
constexpr uint8_t kFirstToneSubPacket = 17;  // for a transform of 128 samples; one more for each doubling
constexpr uint8_t kLongLength = 0x80;
constexpr size_t kMaxShortLength = 255;

constexpr int kAdvanceOneSlot = 0;
constexpr int kAdvanceEightSlots = 1;
constexpr int kMinCodedAmplitude = 4;

void WriteHeader(ByteWriter& out, uint8_t type, size_t length, bool isLong) {
  if (isLong) {
    out.byte(type | kLongLength).big<uint16_t>(static_cast<uint16_t>(length));
  } else {
    out.byte(type).byte(static_cast<uint8_t>(length));
  }
}

void WriteHvk2SubPacket(ByteWriter& out, int type, ByteSpan payload) {
  WriteHeader(out, static_cast<uint8_t>(type), payload.size(), payload.size() > kMaxShortLength);
  out.bytes(payload);
}

// The levels between must match exactly, and the division truncates towards zero: from 4 to 7 in
// two steps the middle has to be 5, and from 7 to 4 it has to be 6.
bool IsStraight(const Envelope& levels, int start, int end) {
  for (int i = start + 1; i < end; ++i) {
    if (levels[i] != levels[start] + (i - start) * (levels[end] - levels[start]) / (end - start))
      return false;
  }
  return true;
}

// The first level, then straight segments, each as long as it can be.
void CodeEnvelope(const Envelope& levels, Hvk2BitWriter& out) {
  constexpr int kLast = 7;
  out.putSymbol(CodeTable::FirstLevel, levels[0]);
  // After the first level, {8, 8, 8, 10, 12, 12, 12, 12} gives the length and delta symbols 1, 0,
  // then 1, 7 for the rise of 4, then 2, 0. Falls take even symbols and rises odd ones.
  for (int start = 0, end = 0; start < kLast; start = end) {
    for (end = start + 1; end < kLast && IsStraight(levels, start, end + 1);) ++end;
    const int fall = levels[start] - levels[end];
    out.putSymbol(CodeTable::SegmentLength, end - start - 1);
    out.putSymbol(CodeTable::LevelDelta, fall >= 0 ? 2 * fall : -2 * fall - 1);
  }
}

bool IsCoded(const Hvk2ToneRecord& tone) {
  const auto& [left, right] = tone.channels;
  return (left.active() || right.active()) && std::max(left.amplitude, right.amplitude) >= kMinCodedAmplitude;
}

// The louder channel in full, and the other by its difference.
void CodeChannels(const Hvk2ToneRecord& tone, bool stereo, Hvk2BitWriter& out) {
  const auto& [left, right] = tone.channels;
  const bool both = left.active() && right.active();
  // A tie goes to the left, so the amplitude difference of two active channels is never negative.
  const bool rightLeads = both ? left.amplitude < right.amplitude : right.active();
  if (stereo) out.putRaw(both << 1 | rightLeads, 2);

  const ToneChannel& first = tone.channels[rightLeads];
  const ToneChannel& second = tone.channels[!rightLeads];
  out.putSymbol(CodeTable::Amplitude, first.amplitude);
  out.putRaw(first.phase, 3);
  if (!both) return;
  out.putSymbol(CodeTable::AmplitudeDifference, first.amplitude - second.amplitude);
  out.putSymbol(CodeTable::PhaseDifference, (first.phase - second.phase) & 7);
}

}  // namespace

void Hvk2BitWriter::clear() {
  bytes_.clear();
  freeBits_ = 0;
}

// The value must have no bits above its width, as they would spill into room that belongs to the
// next field. A 5 in three bits, with two bits free, puts 01 into this byte and 1 into the next.
void Hvk2BitWriter::putRaw(uint32_t value, int width) {
  while (width > 0) {
    if (freeBits_ == 0) {
      bytes_.push_back(0);
      freeBits_ = 8;
    }
    const int count = std::min(width, freeBits_);
    bytes_.back() |= static_cast<uint8_t>(value << (8 - freeBits_));
    value >>= count;
    width -= count;
    freeBits_ -= count;
  }
}

void Hvk2BitWriter::putSymbol(CodeTable table, int symbol) {
  const Hvk2HuffmanTable& codes = HuffmanTableOf(table);
  if (symbol < std::ssize(codes.symbols) && codes.symbols[symbol].length != 0)
    return putRaw(codes.symbols[symbol].code, codes.symbols[symbol].length);
  // An escaped symbol must be below 256, since three bits hold widths of 1 to 8. A 20 is written
  // as width 5, stored as 4, and then its five bits; the | 1 gives a 0 one bit.
  const auto width = static_cast<int>(std::bit_width(static_cast<unsigned>(symbol | 1)));
  putRaw(codes.escape.code, codes.escape.length);
  putRaw(width - 1, 3);
  putRaw(symbol, width);
}

void Hvk2BitWriter::putClassed(CodeTable table, int value) {
  int symbol = 0;
  // A 9 passes four classes of one value and two of two values, which leaves 1: it is coded as
  // symbol 6 and one raw bit.
  for (; value >= 1 << symbol / 4; ++symbol) value -= 1 << symbol / 4;
  putSymbol(table, symbol);
  putRaw(value, symbol / 4);
}

int PayloadBudget(int packetSize) {
  constexpr int kSubPackets = 1 + kResolutions;
  constexpr int kLongPayloadBits = 8 * (kMaxShortLength + 1);
  const int bits = 8 * (packetSize - (packetSize - 2 > static_cast<int>(kMaxShortLength) ? 3 : 2) - 2);
  // A sub-packet's header takes 2 bytes, and a third if its payload exceeds 255 bytes, which needs
  // 2048 bits each time. A packet of 1000 bytes has 7960 bits after its own header and checksum;
  // less 96 and 3 * 8, that is 7840.
  return bits - 16 * kSubPackets - 8 * std::min(bits / kLongPayloadBits, kSubPackets);
}

void CodeEnvelopes(std::span<const Envelope> envelopes, Hvk2BitWriter& out) {
  out.clear();
  for (const Envelope& envelope : envelopes) CodeEnvelope(envelope, out);
}

void CodeTones(std::span<const Hvk2ToneRecord* const> tones, int resolution, const Geometry& geometry,
               Hvk2BitWriter& out) {
  out.clear();
  const CodeTable table = PositionTable(resolution);
  const int slotFrames = geometry.column() << resolution;
  int slot = 0;
  int bin = 0;
  const auto advanceTo = [&](int time) {
    // From slot 0 to slot 11 takes one advance of eight and three of one. The bin starts again
    // from 0 after an advance, so differences hold within one slot.
    for (; slot < time / slotFrames; bin = 0) {
      const bool far = time / slotFrames - slot >= 8;
      out.putClassed(table, far ? kAdvanceEightSlots : kAdvanceOneSlot);
      slot += far ? 8 : 1;
    }
  };
  for (const Hvk2ToneRecord* tone : tones) {
    if (!IsCoded(*tone)) continue;
    advanceTo(tone->time);
    // Bins rise by at least 1, which keeps this above the advances.
    out.putClassed(table, tone->bin - std::exchange(bin, tone->bin) + 1);
    CodeChannels(*tone, geometry.channels == 2, out);
  }
  advanceTo(geometry.block());
}

void WriteHvk2Packet(const Hvk2BitWriter& levels, const TonePayloads& tones, const Geometry& geometry,
                     MutableByteSpan packet) {
  ByteWriter out(packet);
  const bool isLong = packet.size() - 2 > kMaxShortLength;
  WriteHeader(out, kChecksummedPacket, packet.size() - (isLong ? 3 : 2), isLong);
  const size_t checksumPlace = out.size();
  out.fill(2);
  WriteHvk2SubPacket(out, kLevelSubPacket, levels.bytes());
  for (int resolution = kResolutions - 1; resolution >= 0; --resolution) {
    WriteHvk2SubPacket(out, kFirstToneSubPacket + geometry.order + resolution, tones[resolution].bytes());
  }
  out.fill(out.remaining());
  // The sum covers the padding too and is taken before its own place is patched; its low 16 bits
  // are kept.
  out.patchBig<uint16_t>(checksumPlace,
                         static_cast<uint16_t>(std::accumulate(packet.begin(), packet.end(), 0u)));
}

}  // namespace kv::hvk2
