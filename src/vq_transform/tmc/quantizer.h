// Turns coefficients into levels and levels into tokens: a code number for each level that is not zero,
// then 0 for the end of the block.
//
// Every routine replaces the coefficients it covers by their dequantised values, ready for the inverse
// transform, and appends their tokens to a list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vq_transform/tmc/transform.h"

namespace kv::tmc {

class TokenList {
 public:
  size_t size() const { return size_; }
  std::span<const uint32_t> tokens() const { return {tokens_.data(), size_}; }

  void append(uint32_t token) { tokens_[size_++] = token; }
  void truncate(size_t size) { size_ = size; }
  void clear() { size_ = 0; }

 private:
  std::array<uint32_t, 16 * 18> tokens_{};  // sixteen full blocks, each in two halves
  size_t size_ = 0;
};

// What is added, on a scale of 2^20, before a quotient is cut to a level.
enum class Rounding : int32_t { IntraPicture = 349525, InterPicture = 174762 };

struct Quantizer {
  int index = 0;
  Rounding rounding = Rounding::IntraPicture;
};

struct BlockLevels {
  int count = 0;  // of those that are not zero
  int cost = 0;   // how much they matter; a lone 1 after a long run does not

  explicit operator bool() const { return count != 0; }
};

// These two choose the levels by rate and distortion.
BlockLevels TmcQuantizeIntraBlock(Block4x4& block, Quantizer quantizer, TokenList& tokens);
BlockLevels TmcQuantizeInterBlock(Block4x4& block, Quantizer quantizer, TokenList& tokens);

BlockLevels TmcQuantizeLumaDc(Block4x4& dc, Quantizer quantizer, TokenList& tokens);
BlockLevels TmcQuantizeChromaDc(ChromaDc& dc, Quantizer quantizer, TokenList& tokens);

// Leaves the DC coefficient alone.
BlockLevels TmcQuantizeAc(Block4x4& block, Quantizer quantizer, TokenList& tokens);

}  // namespace kv::tmc
