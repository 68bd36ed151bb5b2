// A reader of HVK2 packets. It shares the code tables with the encoder and nothing else, and throws at
// anything that is not exactly as the syntax says.
#pragma once

#include <array>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "base/byte_reader.h"
#include "sound/hvk2/hvk2_codes.h"

namespace kv::test {

struct ParsedTone {
  int size;  // of its transform
  int time;
  int bin;
  int channel;
  int amplitude;
  int phase;
};

struct ParsedPacket {
  std::vector<std::array<int, 8>> envelopes;
  std::vector<ParsedTone> tones;
};

class Hvk2Parser {
 public:
  // order_ is 0 below 16000 Hz, 1 below 32000 Hz and 2 from there on, while the bit rate picks the
  // row. At 44100 Hz, 16000 bit/s and two channels the entry is 10, so 9 envelopes a channel, 18
  // in all, are expected.
  Hvk2Parser(int channels, int sampleRate, int bitRate)
      : channels_(channels), order_((sampleRate >= 16000) + (sampleRate >= 32000)) {
    constexpr int kGroups[3][3] = {{3, 4, 4}, {5, 6, 7}, {6, 8, 10}};
    envelopeCount_ = (kGroups[(bitRate > 8000) + (bitRate >= 16000)][order_] - 1) * channels;
  }

  ParsedPacket parse(ByteSpan packet) {
    ByteReader outer(packet);
    ByteReader in(ReadUnit(outer, 2));
    const ByteSpan checksum = in.bytes(2);
    Require(outer.remaining() == 0 && in.ok(), "packet length");
    // The sum runs over every byte of the packet, headers included, except the checksum's own two,
    // and keeps the low 16 bits.
    Require(LoadBig<uint16_t>(checksum.data()) ==
                static_cast<uint16_t>(std::accumulate(packet.begin(), packet.end(), 0) - checksum[0] -
                                      checksum[1]),
            "checksum");

    ParsedPacket parsed;
    readPayload(ReadUnit(in, 9), [&] {
      for (int i = 0; i < envelopeCount_; ++i) parsed.envelopes.push_back(readEnvelope());
    });
    for (int resolution = 4; resolution >= 0; --resolution) {
      readPayload(ReadUnit(in, 17 + order_ + resolution), [&] { readTones(resolution, parsed.tones); });
    }
    while (in.remaining() > 0) Require(in.byte() == 0, "fill");
    return parsed;
  }

 private:
  using Table = hvk2::CodeTable;

  static void Require(bool holds, const char* what) {
    if (!holds) throw std::runtime_error(std::string("bad HVK2 packet: ") + what);
  }

  // The high bit of the first byte makes the length two bytes long: 0x82 0x01 0x00 opens a unit of
  // type 2 with 256 bytes.
  static ByteSpan ReadUnit(ByteReader& in, int type) {
    const uint8_t first = in.byte();
    const ByteSpan payload = in.bytes(first & 0x80 ? in.big<uint16_t>() : in.byte());
    Require(in.ok() && (first & 0x7F) == type, "header");
    return payload;
  }

  template <class Read>
  void readPayload(ByteSpan payload, Read read) {
    payload_ = payload;
    position_ = 0;
    read();
    // Reading must end within the last byte; a whole byte left over is an error.
    Require((position_ + 7) / 8 == payload.size(), "payload length");
  }

  // Takes the lowest bit of a byte first: from 0x0D, two reads of 2 bits give 1 and then 3.
  int bits(int count) {
    int value = 0;
    for (int i = 0; i < count; ++i, ++position_) {
      Require(position_ < 8 * payload_.size(), "payload end");
      value |= (payload_[position_ / 8] >> position_ % 8 & 1) << i;
    }
    return value;
  }

  int symbol(Table table) {
    const hvk2::Hvk2HuffmanTable& codes = hvk2::HuffmanTableOf(table);
    uint32_t code = 0;
    for (int length = 1;; ++length) {
      code |= bits(1) << (length - 1);
      // An escape is followed by a 3-bit count less one and then by the value itself, in 1 to 8
      // bits.
      if (codes.escape.length == length && codes.escape.code == code) return bits(bits(3) + 1);
      for (int s = 0; s < 48; ++s) {
        if (codes.symbols[s].length == length && codes.symbols[s].code == code) return s;
      }
    }
  }

  std::array<int, 8> readEnvelope() {
    std::array<int, 8> levels{symbol(Table::FirstLevel)};
    for (int start = 0; start < 7;) {
      const int length = symbol(Table::SegmentLength) + 1;
      const int delta = symbol(Table::LevelDelta);
      // Odd values rise and even ones fall: 1, 2, 3 and 4 mean +1, -1, +2 and -2.
      const int rise = delta % 2 == 0 ? -delta / 2 : (delta + 1) / 2;
      Require(start + length <= 7 && levels[start] + rise >= 0, "segment");
      // Levels inside a segment are interpolated and cut towards zero: from 10, a rise of 5 over 3
      // steps gives 11, 13 and 15.
      for (int i = 1; i <= length; ++i) levels[start + i] = levels[start] + i * rise / length;
      start += length;
    }
    return levels;
  }

  void readTones(int resolution, std::vector<ParsedTone>& tones) {
    const int size = 128 << (order_ + resolution);
    int slot = 0;
    for (int bin = 0; slot < 16 >> resolution;) {
      const int s = symbol(hvk2::PositionTable(resolution));
      // Symbols 0 to 3 are the value itself; each further group of four takes one more extra bit,
      // so 5 gives 6 plus one bit, that is 6 or 7.
      const int value = ((4 + s % 4) << s / 4) - 4 + bits(s / 4);
      if (value < 2) {
        slot += value == 0 ? 1 : 8;
        bin = 0;
        continue;
      }
      // The step is at least 1, so bins rise within a slot and bin 0 holds no tone.
      bin += value - 1;
      Require(bin < size / 2, "bin");
      const int mode = channels_ == 2 ? bits(2) : 0;
      // Braces evaluate from left to right, so the amplitude is read before the phase, as the bit
      // stream needs.
      const ParsedTone tone{size, slot * size / 2, bin, mode % 2, symbol(Table::Amplitude), bits(3)};
      tones.push_back(tone);
      if (mode >= 2) {
        // The other channel's tone is coded as differences, and its phase wraps at 8: 1 less 3
        // gives 6.
        tones.push_back({size, tone.time, bin, 1 - tone.channel,
                         tone.amplitude - symbol(Table::AmplitudeDifference),
                         (tone.phase - symbol(Table::PhaseDifference)) & 7});
      }
    }
    // A step of eight slots can overshoot, so the end must be met exactly.
    Require(slot == 16 >> resolution, "advance");
  }

  int channels_;
  int order_;
  int envelopeCount_;
  ByteSpan payload_;
  size_t position_ = 0;
};

}  // namespace kv::test
