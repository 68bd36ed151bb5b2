#include "dv/encoder/quantizer_search.h"

#include <algorithm>

namespace kv::dv {
namespace {

using Coarse = SearchState::Coarse;

// What the areas leave for AC codes: 2560 bits.
constexpr int kSegmentAcBits =
    kSegmentMacroblocks * (8 * (kAreaOffsets.back() - kAreaOffsets.front()) -
                           kMacroblockBlocks * (kBlockHeaderBits + kEndOfBlock.length));

constexpr int kFineClass = 2;
constexpr int kCoarseClass = 3;
constexpr int kFinestQno = kQuantizerNumbers - 1;
constexpr int kQnoRung = 4;
constexpr SearchState kCoarsest{0, Coarse::All};
constexpr SearchState kFinest{12, Coarse::None};

// Where to try again when the luma alone has overrun the segment: further down if it did so early.
SearchState Retreat(SearchState state, bool early) {
  const int lower = state.qno - kQnoRung;
  SearchState next{};
  switch (state.coarse) {
    case Coarse::None:
      next = early ? SearchState{lower, Coarse::Chroma} : SearchState{state.qno, Coarse::All};
      break;
    case Coarse::Chroma:
      next = {lower, early ? Coarse::All : Coarse::Chroma};
      break;
    case Coarse::All:
      next = early ? SearchState{lower - kQnoRung, Coarse::Chroma} : SearchState{lower, Coarse::All};
      break;
  }
  return next.qno < 0 ? kCoarsest : next;
}

// The coarsest step that divides all amplitudes of the block. A large block loses its lowest bit anyway.
int LosslessStep(const AnalysedBlock& block) {
  // By area and by the number of low bits that are 0 in all its amplitudes.
  constexpr uint8_t kOrdinary[kQuantAreas][6] = {
      {3, 7, 9, 11, 12, 12}, {2, 6, 8, 10, 12, 12}, {1, 3, 7, 9, 11, 12}, {0, 2, 6, 8, 10, 12}};
  constexpr uint8_t kLarge[kQuantAreas][6] = {
      {0, 7, 9, 11, 12, 12}, {0, 6, 8, 10, 12, 12}, {0, 5, 7, 9, 11, 12}, {0, 4, 6, 8, 10, 12}};
  const auto& steps = block.isLarge() ? kLarge : kOrdinary;
  const unsigned significant = block.isLarge() ? 0b11110 : 0b11111;
  int step = kQuantSteps - 1;
  for (int area = 0; area < kQuantAreas; ++area) {
    const int zeros = std::countr_zero((block.amplitudeBitsIn(area) & significant) | 0b100000);
    step = std::min<int>(step, steps[area][zeros]);
  }
  return step;
}

// For each step, a digit for every QNO: 1 where a class from `firstClass` up gives exactly that step.
constexpr std::array<uint64_t, kQuantSteps> QnoVotes(int firstClass) {
  std::array<uint64_t, kQuantSteps> votes{};
  for (int quantClass = firstClass; quantClass < kClasses; ++quantClass) {
    for (int qno = 0; qno < kQuantizerNumbers; ++qno)
      votes[kStepOf[quantClass][qno]] |= uint64_t{1} << 4 * qno;
  }
  return votes;
}

using BlockSteps = std::array<int, kMacroblockBlocks>;

// Of the QNOs that are fine enough for all blocks, the first that gives the most of them just their step.
int ElectQno(const DVQuantState::Macroblock& macroblock, const BlockSteps& steps) {
  static constexpr auto kOrdinaryVotes = QnoVotes(0), kLargeVotes = QnoVotes(kCoarseClass);
  uint64_t tally = 0;
  int lowest = 0;
  for (int b = 0; b < kMacroblockBlocks; ++b) {
    const uint64_t votes = (macroblock.blocks[b].analysis.isLarge() ? kLargeVotes : kOrdinaryVotes)[steps[b]];
    tally += votes;
    lowest = std::max(lowest, std::countr_zero(votes) / 4);
  }
  if (lowest == 0) return 0;
  const auto count = [tally](int qno) { return tally >> 4 * qno & 15; };
  int elected = lowest;
  for (int qno = lowest + 1; qno < kQuantizerNumbers; ++qno) {
    if (count(qno) > count(elected)) elected = qno;
  }
  return elected;
}

int CoarsestClassWithin(int step, int qno) {
  int quantClass = kCoarseClass;
  while (quantClass > 0 && kStepOf[quantClass][qno] > step) --quantClass;
  return quantClass;
}

// Without a search to fall back on, a block whose five coefficients would all take long codes is halved.
bool IsBusyAtMinimalQuality(const AnalysedBlock& block) {
  constexpr int kBusyMagnitude = 32;
  return std::ranges::all_of(std::array{2, 4, 6, 8, 10},
                             [&](int index) { return block.magnitude(index) >= kBusyMagnitude; });
}

}  // namespace

void DVQuantState::analyse(const DVSegmentWork& work, int codedEnd) {
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    for (int b = 0; b < kMacroblockBlocks; ++b)
      macroblocks_[m].blocks[b].analysis.analyse(work[m][b], codedEnd);
  }
}

void DVQuantState::forgetCounts() {
  spareBits_ = kSegmentAcBits;
  for (Macroblock& macroblock : macroblocks_) {
    for (Block& block : macroblock.blocks) block.bits = 0;
  }
}

void DVQuantState::setClass(Macroblock& macroblock, int block, int quantClass) {
  Block& record = macroblock.blocks[block];
  const int bits = record.analysis.bitsAt(kStepOf[quantClass][macroblock.qno]);
  spareBits_ += record.bits - bits;
  record.bits = bits;
  record.quantClass = quantClass;
}

void DVQuantState::setCoarse(Macroblock& macroblock, int block, bool coarse) {
  setClass(macroblock, block,
           coarse || macroblock.blocks[block].analysis.isLarge() ? kCoarseClass : kFineClass);
}

void DVQuantState::setMacroblock(Macroblock& macroblock, int qno, bool coarse) {
  macroblock.qno = qno;
  for (int b = 0; b < kMacroblockBlocks; ++b) setCoarse(macroblock, b, coarse);
}

bool DVQuantState::estimateQuantizers() {
  forgetCounts();
  for (Macroblock& macroblock : macroblocks_) {
    BlockSteps steps;
    for (int b = 0; b < kMacroblockBlocks; ++b) steps[b] = LosslessStep(macroblock.blocks[b].analysis);
    macroblock.qno = ElectQno(macroblock, steps);
    for (int b = 0; b < kMacroblockBlocks; ++b) {
      setClass(macroblock, b, CoarsestClassWithin(steps[b], macroblock.qno));
      if (!fits()) return false;
    }
  }
  return true;
}

void DVQuantState::fixMinimalQuantizers() {
  forgetCounts();
  for (Macroblock& macroblock : macroblocks_) {
    macroblock.qno = kFinestQno;
    for (int b = 0; b < kMacroblockBlocks; ++b) {
      const AnalysedBlock& block = macroblock.blocks[b].analysis;
      setClass(macroblock, b, block.isLarge() || IsBusyAtMinimalQuality(block) ? kCoarseClass : 0);
    }
  }
}

SearchState DVQuantState::searchQuantizers(SearchState state) {
  state = fitLuma(state);
  for (Macroblock& macroblock : macroblocks_) {
    for (const int b : {kCrBlock, kCbBlock}) setCoarse(macroblock, b, state.coarse != Coarse::None);
  }
  return fits() ? refine(state) : coarsen(state);
}

// Leaves the luma blocks counted at the first state in which they fit on their own, or at the coarsest.
SearchState DVQuantState::fitLuma(SearchState state) {
  for (;;) {
    const int failed = firstMacroblockWithoutRoom(state);
    if (failed == kSegmentMacroblocks) return state;
    state = Retreat(state, failed < kSegmentMacroblocks - 1);
  }
}

int DVQuantState::firstMacroblockWithoutRoom(SearchState state) {
  forgetCounts();
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    macroblocks_[m].qno = state.qno;
    for (int b = 0; b < kLumaBlocks; ++b) {
      setCoarse(macroblocks_[m], b, state.coarse == Coarse::All);
      if (!fits() && state != kCoarsest) return m;
    }
  }
  return kSegmentMacroblocks;
}

// Spends the spare bits from the first macroblock on, and stops short of the change that overruns them.
SearchState DVQuantState::refine(SearchState state) {
  for (;;) {
    if (state.coarse == Coarse::All) {
      state.coarse = Coarse::Chroma;
      if (!refineBlocks(0, kLumaBlocks)) return state;
    }
    if (state.coarse == Coarse::Chroma) {
      state.coarse = Coarse::None;
      if (!refineBlocks(kLumaBlocks, kMacroblockBlocks)) return state;
    }
    if (state == kFinest) return state;

    state.coarse = Coarse::All;
    for (Macroblock& macroblock : macroblocks_) {
      setMacroblock(macroblock, state.qno + kQnoRung, true);
      if (fits()) continue;
      setMacroblock(macroblock, state.qno, false);
      return state;
    }
    state.qno += kQnoRung;
  }
}

bool DVQuantState::refineBlocks(int first, int end) {
  for (Macroblock& macroblock : macroblocks_) {
    for (int b = first; b < end; ++b) {
      setCoarse(macroblock, b, false);
      if (fits()) continue;
      setCoarse(macroblock, b, true);
      return false;
    }
  }
  return true;
}

// Saves bits from the last macroblock back, and stops as soon as the segment fits.
SearchState DVQuantState::coarsen(SearchState state) {
  while (!fits() && state != kCoarsest) {
    switch (state.coarse) {
      case Coarse::All:
        state = {state.qno - kQnoRung, Coarse::None};
        for (int m = kSegmentMacroblocks - 1; m >= 0 && !fits(); --m)
          setMacroblock(macroblocks_[m], state.qno, false);
        break;
      case Coarse::None:
        state.coarse = Coarse::Chroma;
        coarsenBlocks(kLumaBlocks, kMacroblockBlocks);
        break;
      case Coarse::Chroma:
        state.coarse = Coarse::All;
        coarsenBlocks(0, kLumaBlocks);
        break;
    }
  }
  return state;
}

void DVQuantState::coarsenBlocks(int first, int end) {
  for (int m = kSegmentMacroblocks - 1; m >= 0; --m) {
    for (int b = end - 1; b >= first && !fits(); --b) setCoarse(macroblocks_[m], b, true);
  }
}

void DVQuantState::finish() {
  for (Macroblock& macroblock : macroblocks_) {
    for (Block& block : macroblock.blocks)
      block.quantized = block.analysis.quantized(kStepOf[block.quantClass][macroblock.qno]);
  }
  truncateCoefficients();
}

void DVQuantState::truncateCoefficients() {
  for (int index = 63; !fits(); --index) {
    for (Macroblock& macroblock : macroblocks_) {
      for (Block& block : macroblock.blocks) {
        if (!fits() && (block.quantized.coded >> index & 1)) spareBits_ += block.quantized.dropLast();
      }
    }
  }
}

}  // namespace kv::dv
