// Chooses the quantiser number of each macroblock and the class of each block so that a segment's codes fit
// into its five DIF blocks. Codes spill from any block into any other, so only their total matters.
#pragma once

#include <array>

#include "dv/encoder/block_analysis.h"

namespace kv::dv {

// A rung of the ladder that the search climbs: a QNO of 0, 4, 8 or 12, and which blocks have class 3
// rather than 2. The search of a segment starts where that of its neighbour ended.
struct SearchState {
  enum class Coarse { None, Chroma, All };

  bool operator==(const SearchState&) const = default;

  int qno;
  Coarse coarse;
};

class DVQuantState {
 public:
  struct Block {
    AnalysedBlock analysis;
    QuantizedBlock quantized;  // once the segment is finished
    int quantClass;
    int bits;  // what the segment's total holds for it
  };

  struct Macroblock {
    std::array<Block, kMacroblockBlocks> blocks;
    int qno;
  };

  // Starts a segment, of whose blocks only the scan indices below `codedEnd` are coded.
  void analyse(const DVSegmentWork& work, int codedEnd);

  // Tries the coarsest quantisers that lose nothing, and answers whether the segment then fits. This suits
  // pictures that have been through DV before.
  bool estimateQuantizers();

  // Moves from `state` to the finest quantisers that fit, or else the coarsest, and answers where it ended.
  SearchState searchQuantizers(SearchState state);

  // The finest QNO, for blocks of which only the five lowest coefficients of one field are coded.
  void fixMinimalQuantizers();

  // Quantises the blocks. If they do not fit, the highest frequencies are dropped until they do.
  void finish();

  const std::array<Macroblock, kSegmentMacroblocks>& macroblocks() const { return macroblocks_; }

 private:
  bool fits() const { return spareBits_ >= 0; }
  void forgetCounts();

  // These count the blocks anew. A large block has class 3 even when it is not to be coarse.
  void setClass(Macroblock& macroblock, int block, int quantClass);
  void setCoarse(Macroblock& macroblock, int block, bool coarse);
  void setMacroblock(Macroblock& macroblock, int qno, bool coarse);

  SearchState fitLuma(SearchState state);
  int firstMacroblockWithoutRoom(SearchState state);
  SearchState refine(SearchState state);
  bool refineBlocks(int first, int end);
  SearchState coarsen(SearchState state);
  void coarsenBlocks(int first, int end);
  void truncateCoefficients();

  std::array<Macroblock, kSegmentMacroblocks> macroblocks_;
  int spareBits_;
};

}  // namespace kv::dv
