/*
 * Drives the coding of a picture: encodeSlices walks the macroblocks in raster order, and a
 * callback codes and writes each one. For predicted pictures encodeMacroblock asks the rate
 * control for a quantiser, lets the motion estimator pick refresh, inter or intra, and hands the
 * result to the syntax writer. The reconstruction goes into the pool's current picture, which
 * advance turns into the next reference. Because a slice break repeats a macroblock, the callback
 * must stand being run twice for the same address.
 */
#include "vq_transform/tmc/picture_coder.h"

#include "vq_transform/tmc/edge_filter.h"

namespace kv::tmc {
namespace {

// Kept free in each slice for its length and for the bits that complete its last byte.
constexpr int64_t kSliceReserveBits = 24;

}  // namespace

// pool_, macroblocks_ and motion_ are built from codedSize_, so it must stay declared before them.
PictureCoder::PictureCoder(const Kernels& kernels, const SequenceHeader& sequence)
    : sequence_(sequence),
      codedSize_(CodedSize(sequence.size)),
      pool_(codedSize_),
      macroblocks_(kernels, codedSize_),
      motion_(kernels, codedSize_, sequence.thirdSamples) {}

// `code` codes and writes a macroblock; `account` learns its bits once it is sure to stay. One that overfills
// its slice is taken back and coded again as the first of the next, unless it is a first already.
template <class Code, class Account>
TmcBitWriter PictureCoder::encodeSlices(const PictureJob& job, const PictureHeader& header, Code code,
                                        Account account) {
  TmcBitWriter bits(job.output);
  SyntaxWriter syntax(bits, sequence_, header);
  const bool sliced = job.settings.sliceMode;
  const auto openSegment = [&](int firstMacroblock) {
    bits.openSegment(sliced ? SegmentType::Slice : SegmentType::Picture);
    sliced ? syntax.writeSliceHeader(firstMacroblock) : syntax.writePictureHeader();
    macroblocks_.beginSlice();
    motion_.beginSlice();
  };
  // A payload limit of 1000 bytes leaves 8000 - 24 = 7976 bits.
  const int64_t sliceBits = int64_t{job.settings.slicePayloadLimit} * 8 - kSliceReserveBits;
  int64_t sliceBreakPos = sliceBits;
  openSegment(0);

  const int columns = codedSize_.width / kMacroblockSize;
  for (int address = 0; address < MacroblockCount(codedSize_); ++address) {
    // With 11 columns, address 13 lies in column 2 of row 1.
    const MacroblockPosition at{address, address % columns * kMacroblockSize,
                                address / columns * kMacroblockSize};
    // A copy of the writer is enough to rewind to, as later bits simply overwrite those taken
    // back.
    TmcBitWriter before = bits;
    code(at, syntax);
    if (sliced && address > 0 && bits.position() > sliceBreakPos) {
      bits = before;
      bits.closeSegment();
      openSegment(address);
      sliceBreakPos = bits.position() + sliceBits;
      // Taken anew after the header, so that the header's bits are not charged to the macroblock.
      before = bits;
      code(at, syntax);
    }
    account(bits.position() - before.position(), syntax.quantizerInForce());
  }
  return bits;
}

TmcBitWriter PictureCoder::encodeIntraFrame(const PictureJob& job, int quantizer, bool rateControlled) {
  macroblocks_.beginPicture(job.source, pool_.current(), Rounding::IntraPicture);
  const TmcBitWriter bits = encodeSlices(
      job, {PictureType::Intra, job.temporalRef, quantizer, rateControlled},
      [&](MacroblockPosition at, SyntaxWriter& syntax) {
        syntax.writeIntraMacroblock(macroblocks_.encodeIntra(at, quantizer), quantizer);
      },
      [](int64_t, int) {});
  // The filter runs once the whole picture is coded. It changes the reconstruction itself, so the
  // next predicted picture refers to filtered samples.
  TmcEdgeFilter(pool_.current(), quantizer);
  motion_.resetAfterIntraFrame();
  return bits;
}

TmcBitWriter PictureCoder::encodeInterFrame(const PictureJob& job, RateControl& rate) {
  const TmcSettings& settings = job.settings;
  // The product is cut to whole pictures: 3 seconds at 7.5 frames per second give 22. Less than
  // one picture gives 0, which turns the refresh off.
  const int refreshPeriod =
      settings.intraRefresh ? static_cast<int>(settings.refreshSeconds * job.frameRate) : 0;
  motion_.beginPicture(job.source.luma, pool_, settings.codingMode, refreshPeriod);
  macroblocks_.beginPicture(job.source, pool_.current(), Rounding::InterPicture);
  const TmcBitWriter bits = encodeSlices(
      job, {PictureType::Inter, job.temporalRef, rate.quantizer(), rate.isOn()},
      [&](MacroblockPosition at, SyntaxWriter& syntax) { encodeMacroblock(at, rate, syntax); },
      [&](int64_t spent, int quantizer) { rate.accountMacroblock(spent, quantizer); });
  motion_.advanceRefreshPeriod();
  return bits;
}

void PictureCoder::encodeMacroblock(MacroblockPosition at, RateControl& rate, SyntaxWriter& syntax) {
  // This comes before the refresh check because beginRefresh lowers the quantiser that is set
  // here.
  const auto [quantizer, lambda] = rate.beginMacroblock(at.address);
  if (motion_.checkIntraRefresh(at)) {
    const int finer = rate.beginRefresh();
    return syntax.writeFlatIntraMacroblock(macroblocks_.encodeFlatIntra(at, finer), finer);
  }

  // For an inter mode this call has already written the prediction into the current picture, so it
  // must precede encodeInter.
  const TmcMacroblockMotion motion =
      motion_.chooseMacroblockMode(at, lambda, macroblocks_.estimateIntraCost(at, lambda));
  if (motion.mode != MacroblockMode::Intra) {
    return syntax.writeInterMacroblock(motion, macroblocks_.encodeInter(at, quantizer), quantizer);
  }

  const CodedMacroblock& coded = macroblocks_.encodeIntra(at, quantizer);
  // An area plain enough for one prediction goes intra in any scene.
  if (coded.wholeMode) motion_.decrementIntraCount();
  syntax.writeIntraMacroblock(coded, quantizer);
}

}  // namespace kv::tmc
