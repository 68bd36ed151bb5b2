// The prefix codes of HVK2, built once from the weights of their symbols.
#pragma once

#include <array>
#include <cstdint>

namespace kv::hvk2 {

enum class CodeTable {
  FirstLevel,
  LevelDelta,
  SegmentLength,
  Amplitude,
  AmplitudeDifference,
  PhaseDifference,
  Position,  // of resolution 0; those of the others follow
};

constexpr CodeTable PositionTable(int resolution) {
  return static_cast<CodeTable>(static_cast<int>(CodeTable::Position) + resolution);
}

struct Hvk2HuffmanEntry {
  uint32_t code = 0;  // sent from its lowest bit
  int length = 0;     // 0 for a symbol that has to be escaped
};

struct Hvk2HuffmanTable {
  Hvk2HuffmanEntry escape;
  std::array<Hvk2HuffmanEntry, 48> symbols;
};

const Hvk2HuffmanTable& HuffmanTableOf(CodeTable table);

}  // namespace kv::hvk2
