/*
 * Writes a picture macroblock by macroblock while storing in the sequence's reconstruction what a
 * decoder will get. Each macroblock is either coded or copied from the reference, so a repeated
 * pass replaces the whole reconstruction as well as the bits. The control is asked for a quantiser
 * before a macroblock and told its cost afterwards.
 */
#include "h26x/h263/h263_picture_coder.h"

#include <algorithm>

#include "h26x/common/residual.h"
#include "h26x/h263/h263_prediction.h"

namespace kv::h26x {

void H263PictureCoder::codePicture(QuantiserSource& control) {
  // The header carries this quantiser, so it must be set before startPicture writes it.
  header_.quantiser = control.quantiser(0);
  startPicture();
  quantiser_ = header_.quantiser;
  const MacroblockGrid grid = header_.format.grid();
  for (int gob = 0; gob < grid.rows; ++gob) {
    if (header_.intra || gob < frame_.area.rows) {
      codeGob(gob, control);
    } else {
      for (int column = 0; column < grid.columns; ++column) skipMacroblock({column, gob});
    }
  }
}

void H263PictureCoder::codeEmptyPicture() {
  startPicture();
  for (int i = 0; i < header_.format.grid().count(); ++i) WriteNotCodedMacroblock(bits_);
  sequence_.repeatReference();
}

void H263PictureCoder::startPicture() {
  bits_ = BitWriter(output_);
  kind_ = PictureKind::Empty;
  WritePictureHeader(bits_, header_);
}

void H263PictureCoder::codeGob(int gob, QuantiserSource& control) {
  const MacroblockGrid grid = header_.format.grid();
  if (HasGobHeader(gob)) {
    const size_t start = bits_.bitCount();
    // A GOB header states its quantiser in full, so this one may jump by more than
    // kMaxQuantiserChange.
    quantiser_ = control.quantiser(grid.indexOf({0, gob}));
    WriteGobHeader(bits_, gob, quantiser_);
    control.noteGobHeader(bits_.bitCount() - start);
  }
  for (MacroblockPosition at{0, gob}; at.column < grid.columns; ++at.column) {
    const size_t start = bits_.bitCount();
    const bool covered = header_.intra || frame_.area.contains(at);
    const bool coded = covered && codeMacroblock(at, control.quantiser(grid.indexOf(at)));
    if (coded) {
      kind_ = frame_.key ? PictureKind::Key : PictureKind::Predicted;
    } else {
      skipMacroblock(at);
    }
    const size_t end = bits_.bitCount();
    // textureStart_ is current only if the macroblock was coded. One that starts at bit 1000, with
    // blocks from 1012 to 1100, costs 100 bits, 88 of them texture.
    control.noteMacroblock(
        {quantiser_, static_cast<int>(end - start), coded ? static_cast<int>(end - textureStart_) : 0},
        coded);
  }
}

// Answers false, having changed nothing, when the reference macroblock will do as it is.
bool H263PictureCoder::codeMacroblock(MacroblockPosition at, int wantedQuantiser) {
  const H263MotionRecord& motion = frame_.motion.record(at);
  const bool intra = header_.intra || motion.intra;
  const int limit = quantiser_ + kMaxQuantiserChange;
  // A macroblock can send only a small difference. If the permitted change is 2 and 10 is in
  // force, a wanted 15 becomes 12.
  const int quantiser = std::clamp(wantedQuantiser, quantiser_ - kMaxQuantiserChange, limit);
  MacroblockSamples samples =
      intra ? MacroblockSamples{} : PredictH263Macroblock(sequence_.reference(), at, motion.vector);
  const QuantisedMacroblock macroblock =
      QuantiseMacroblock(source_.load(at), samples, intra, quantiser, limit);
  // This must precede the first write and the change to quantiser_, for a skipped macroblock tells
  // the decoder of no new quantiser.
  if (!intra && motion.vector.isZero() && macroblock.pattern() == 0) return false;

  WriteH263MacroblockHeader(bits_, header_.intra, macroblock, macroblock.quantiser - quantiser_,
                            motion.vector - frame_.motion.predictVector(at));
  quantiser_ = macroblock.quantiser;
  textureStart_ = bits_.bitCount();
  WriteH263Blocks(bits_, macroblock);

  macroblock.addTo(samples, PassOrder::ByExtent);
  sequence_.reconstruction().store(at, samples);
  return true;
}

void H263PictureCoder::skipMacroblock(MacroblockPosition at) {
  WriteNotCodedMacroblock(bits_);
  sequence_.reconstruction().store(at, sequence_.reference().load(at));
}

}  // namespace kv::h26x
