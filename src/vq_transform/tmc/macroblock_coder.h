// Codes the samples of one macroblock: chooses its intra prediction, quantises the residual into tokens and
// reconstructs it as a decoder will.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vq_transform/tmc/intra_prediction.h"
#include "vq_transform/tmc/kernels.h"
#include "vq_transform/tmc/picture.h"
#include "vq_transform/tmc/quantizer.h"
#include "vq_transform/tmc/slice_map.h"

namespace kv::tmc {

enum class ChromaPattern { None, DcOnly, DcAndAc };

// The lists hold only the tokens that the patterns announce.
struct CodedMacroblock {
  int codedBlockPattern() const { return lumaPattern + 16 * static_cast<int>(chromaPattern); }

  std::optional<Intra16x16Mode> wholeMode;  // set for a 16x16 intra macroblock
  std::array<uint8_t, 16> modeRanks{};      // of an intra 4x4 macroblock, in coding order
  int lumaPattern = 0;                      // a bit for each 8x8 quadrant
  ChromaPattern chromaPattern = ChromaPattern::None;
  TokenList lumaDc, luma, chromaDc, chromaAc;
};

class MacroblockCoder {
 public:
  MacroblockCoder(const Kernels& kernels, PictureSize codedSize) : kernels_(kernels), modes_(codedSize) {}

  void beginPicture(const PictureView& source, TmcPicture& reconstruction, Rounding rounding);
  void beginSlice() { modes_.beginSlice(); }

  // A quick guess, on the scale of the motion search's costs.
  int estimateIntraCost(MacroblockPosition at, int lambda) const;

  // What these answer lasts until the next call.
  const CodedMacroblock& encodeIntra(MacroblockPosition at, int quantizer);
  // Predicted from mid-grey, so that it depends on nothing a receiver may have lost.
  const CodedMacroblock& encodeFlatIntra(MacroblockPosition at, int quantizer);
  // The prediction is already in the reconstruction.
  const CodedMacroblock& encodeInter(MacroblockPosition at, int quantizer);

 private:
  // One plane of the macroblock being coded.
  struct Area {
    SampleBlock source;
    PlaneView<uint8_t> reconstruction;
  };

  void begin(MacroblockPosition at, int quantizer);
  void markAsDc();

  Block4x4 transformResidual(const Area& area, int x, int y) const;
  void reconstruct(const Area& area, int x, int y, Block4x4& coefficients) const;

  template <class Predict>
  void encodeIntraBlocks(Predict predict);
  int predictIntra4x4(int x, int y, uint8_t& rank);
  void tryIntra16x16(int costToBeat);
  void encodeIntra16x16Luma();
  void encodeInterLuma();
  void encodeChroma();
  ChromaPattern encodeChromaPlane(const Area& area);

  const Kernels& kernels_;
  SliceMap<Intra4x4Mode> modes_;
  PictureView source_;
  TmcPicture* reconstruction_ = nullptr;

  MacroblockPosition at_;
  Quantizer quantizer_;
  Area luma_;
  std::array<Area, 2> chroma_;
  CodedMacroblock coded_;
};

}  // namespace kv::tmc
