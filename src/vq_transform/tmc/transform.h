// The 4x4 integer transform, whose basis vectors (13 13 13 13), (17 7 -7 -17), (13 -13 -13 13) and
// (7 -17 17 -7) all have the same length, and the second-level transforms of DC coefficients.
#pragma once

#include <array>
#include <cstdint>

namespace kv::tmc {

// Residual samples or coefficients, row by row.
using Block4x4 = std::array<int32_t, 16>;
using ChromaDc = std::array<int32_t, 4>;

// Without scaling: the quantiser does that.
void TmcTransform4x4(Block4x4& block);

// Takes dequantised coefficients, which are scaled by 2^20, to residual samples.
void TmcInverseTransform4x4(Block4x4& block);

// Of the sixteen DC coefficients of a 16x16 intra macroblock.
void TmcLumaDcTransform(Block4x4& dc);

// Its own inverse.
ChromaDc TmcChromaDcTransform2x2(const ChromaDc& dc);

}  // namespace kv::tmc
