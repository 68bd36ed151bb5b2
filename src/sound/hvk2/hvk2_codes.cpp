/*
 * Turns fixed symbol weights into Huffman codes, one table for each kind of value. The escape and
 * the symbols of nonzero weight form a list sorted by weight, whose two lightest subtrees are
 * merged until one is left. All tables are built together at the first request and stay for the
 * life of the program. The codes follow from the weights and the order of merging, so a change to
 * either changes the bitstream.
 */
#include "sound/hvk2/hvk2_codes.h"

#include <algorithm>
#include <vector>

namespace kv::hvk2 {
namespace {

using Weights = std::array<uint32_t, 48>;

// In the order of CodeTable.
constexpr Weights kWeights[] = {
    {62, 17, 20, 32, 40, 37, 32, 43, 83, 123, 146, 209, 226, 212, 231, 264, 208, 111, 69, 21, 7, 5, 2},
    {1569, 2091, 2328, 1163, 1442, 433, 670, 182, 351, 138, 148, 96, 86, 62, 35, 55, 23, 39,
     6,    33,   9,    34,   8,    27,  4,   15,  0,   8,   1,   5,  0,  3,  0,  1,  0,  1},
    {8243, 503, 79, 30, 11},
    {2436,  1411,  692,   389,   316,   310,   368,  457,  651,  1359, 2563, 4732, 8946, 17150,
     29621, 44245, 50156, 45928, 33262, 20474, 9855, 3813, 1378, 514,  154,  82,   3},
    {12065, 9436, 1975, 600, 200, 52},
    {8860, 9620, 2138, 897, 618, 834, 1920, 6337},
    {2528, 1630, 74, 286, 137, 71, 43, 45, 43, 30, 33, 15, 35, 18, 20, 7, 24, 16, 49, 51, 18, 3},
    {5680, 255, 169, 374, 983, 1057, 249, 256, 392, 202, 153, 110, 195, 183,
     143,  147, 189, 147, 88,  72,   147, 90,  118, 85,  23,  9,   1},
    {3880, 0,   93,  1425, 1804, 1757, 1691, 1607, 1522, 755, 626, 338, 525, 257, 218, 162,
     252,  160, 122, 81,   92,   99,   54,   69,   100,  47,  35,  33,  12,  1,   1},
    {1950, 0,   64,  3332, 4543, 3645, 3015, 2367, 3792, 2613, 1803, 1029, 1577, 1240, 681, 632, 869,
     483,  297, 246, 323,  164,  135,  116,  121,  66,   51,   35,   46,   34,   12,   9,   7,   1},
    {980,  0,   107, 9172, 10037, 5072, 3840, 3510, 5339, 3268, 2356, 1936, 3043,
     2016, 858, 757, 1040, 708,   310,  442,  694,  297,  144,  149,  222,  126,
     65,   38,  66,  35,   21,    18,   28,   6,    3,    3,    5},
};

struct Subtree {
  uint32_t weight;
  std::vector<Hvk2HuffmanEntry*> leaves;
};

// The order among equal weights is part of the format: a subtree goes before all that are no heavier.
void Insert(std::vector<Subtree>& heaviestFirst, Subtree subtree) {
  const auto place = std::ranges::find_if(
      heaviestFirst, [&](const Subtree& other) { return other.weight <= subtree.weight; });
  heaviestFirst.insert(place, std::move(subtree));
}

// With the weights 8243, 503, 79, 30 and 11, symbol 0 gets the one-bit code 0, symbol 1 the
// two-bit code 01, and the escape 11111. A symbol of weight 0 keeps length 0.
Hvk2HuffmanTable BuildHuffmanCodes(const Weights& weights) {
  Hvk2HuffmanTable table;
  std::vector<Subtree> subtrees{{1, {&table.escape}}};
  for (size_t symbol = 0; symbol < weights.size(); ++symbol) {
    if (weights[symbol] != 0) Insert(subtrees, {weights[symbol], {&table.symbols[symbol]}});
  }
  while (subtrees.size() > 1) {
    Subtree merged{};
    // The lightest subtree takes branch 1. Merging runs from the leaves to the root, so each new
    // bit enters at the bottom and the root's branch ends up in bit 0, which is sent first.
    for (const uint32_t branch : {1, 0}) {
      for (Hvk2HuffmanEntry* leaf : subtrees.back().leaves) {
        *leaf = {leaf->code << 1 | branch, leaf->length + 1};
        merged.leaves.push_back(leaf);
      }
      merged.weight += subtrees.back().weight;
      subtrees.pop_back();
    }
    Insert(subtrees, std::move(merged));
  }
  return table;
}

}  // namespace

const Hvk2HuffmanTable& HuffmanTableOf(CodeTable table) {
  static const auto kTables = [] {
    std::array<Hvk2HuffmanTable, std::size(kWeights)> tables;
    std::ranges::transform(kWeights, tables.begin(), BuildHuffmanCodes);
    return tables;
  }();
  // The enumerator is the row in `kWeights`, so both must keep the same order. The last five rows
  // serve resolutions 0 to 4.
  return kTables[static_cast<size_t>(table)];
}

}  // namespace kv::hvk2
