/*
 * Encodes one picture at a time: the source is converted and analysed, written macroblock by
 * macroblock, and replaced by its own reconstruction on the way. The analysis leaves a type and a
 * vector for each macroblock in motion_, which encodeMacroblock then follows. Rate control
 * supplies the quantiser and hears of the bits spent after each GOB header and macroblock. It can
 * also have the picture dropped, before or after it is coded.
 */
#include "h26x/h261/h261_encoder.h"

#include "h26x/common/colour_conversion.h"
#include "h26x/common/residual.h"
#include "h26x/h261/h261_prediction.h"

namespace kv::h26x {
namespace {

// A receiver that misses the start of the stream still gets a whole picture.
constexpr uint32_t kOpeningKeyFrames = 5;
constexpr unsigned kWordBits = 32;

}  // namespace

Result<CodedPicture> H261EncoderState::encodePicture(const FrameRequest& request, MutableByteSpan output) {
  if (request.source.pixels.width < 1 || request.source.pixels.height < 1) return Status::BadParameter;

  sequence_.begin(request.number);
  // Analysis has to precede startFrame, which is handed the motion records that it fills.
  const bool key = analyse(request);
  rate_.startFrame(request, key, motion_);

  // A picture that starts the sequence afresh is sent whatever it costs. Any other is dropped at
  // once if the rate control is full, or coded first and then replaced by an empty one if its size
  // is not admitted.
  const bool droppable = !sequence_.startsAfresh();
  bool skipped = droppable && rate_.full();
  if (!skipped) {
    writePicture(request.number, output, false);
    skipped = droppable && !rate_.admits(bits_.bitCount());
  }
  if (skipped) writePicture(request.number, output, true);
  rate_.finishFrame(bits_.bitCount());

  WriteH261PictureStartCode(bits_);
  bits_.align(kWordBits);
  return sequence_.end(bits_, skipped ? PictureKind::Empty : key ? PictureKind::Key : PictureKind::Predicted);
}

bool H261EncoderState::keyIsDue(const FrameRequest& request) const {
  if (sequence_.startsAfresh() || request.number < kOpeningKeyFrames) return true;
  // A nonzero key frame rate decides alone: with 10, a key is due once ten frames have passed
  // since the last. The caller's wantsKey counts only when the rate is zero.
  const uint32_t period = request.rate.keyFrameRate;
  return period != 0 ? sequence_.framesSinceKey() >= period : request.wantsKey;
}

// Answers whether the picture is a key picture.
bool H261EncoderState::analyse(const FrameRequest& request) {
  YuvPicture& source = sequence_.reconstruction();
  const MacroblockGrid area = ConvertToYuv420(request.source, source);
  motion_.computeIntraStatistics(source, area, request.live);
  // When a key is already due, the motion search is not run at all. The records then keep older
  // vectors, but markAllIntra makes codedVector() answer zero for them.
  const bool key = keyIsDue(request) || motion_.estimateMotion(source, sequence_.reference(), area);
  if (key) motion_.markAllIntra();
  return key;
}

// A skipped picture has its GOB headers and no macroblocks.
void H261EncoderState::writePicture(uint32_t frameNumber, MutableByteSpan output, bool skipped) {
  bits_ = BitWriter(output);
  bits_.put(0, leadingZeros_);
  WriteH261PictureHeader(bits_, format_, frameNumber);
  for (int gob = 0; gob < GobCount(format_); ++gob) {
    if (skipped) {
      H261GobWriter(bits_, format_, gob, gobQuantiser_);
    } else {
      encodeGob(gob);
    }
  }
  // Taken before encodePicture appends the closing start code: GOBs that end at bit 1000 leave
  // 1000 % 32 = 8.
  leadingZeros_ = bits_.bitCount() % kWordBits;
  if (skipped) sequence_.repeatReference();
}

void H261EncoderState::encodeGob(int gob) {
  const auto bitsSince = [&](size_t start) {
    return static_cast<int>(bits_.bitCount()) - static_cast<int>(start);
  };
  const size_t gobStart = bits_.bitCount();
  gobQuantiser_ = rate_.quantiser();
  H261GobWriter writer(bits_, format_, gob, gobQuantiser_);
  rate_.noteGobHeader(bitsSince(gobStart));
  for (int index = 0; index < kGobGrid.count(); ++index) {
    const size_t start = bits_.bitCount();
    encodeMacroblock(writer, index, PositionInCodingOrder(format_, gob * kGobGrid.count() + index));
    // A macroblock that is left out shows the model the texture of the last one sent once more.
    rate_.noteMacroblock({writer.quantiser(), bitsSince(start), bitsSince(textureStart_)});
  }
}

void H261EncoderState::encodeMacroblock(H261GobWriter& writer, int index, MacroblockPosition at) {
  YuvPicture& picture = sequence_.reconstruction();
  const bool intra = motion_.record(at).intra;
  const MotionVector vector = motion_.record(at).codedVector();
  MacroblockSamples samples =
      intra ? MacroblockSamples{} : PredictH261Macroblock(sequence_.reference(), at, vector);
  const QuantisedMacroblock macroblock =
      QuantiseMacroblock(picture.load(at), samples, intra, rate_.quantiser(), kMaxQuantiser);
  // An inter macroblock with a zero vector and no levels is left out. With a vector it must be
  // sent even without levels, since the decoder could not know of the motion. Only transmitted
  // inter macroblocks count toward the forced update.
  if (intra || !vector.isZero() || macroblock.pattern() != 0) {
    writer.writeMacroblockHeader(index, macroblock, vector);
    textureStart_ = bits_.bitCount();
    writer.writeBlocks(macroblock);
    macroblock.addTo(samples, PassOrder::RowsFirst);
    if (!intra) motion_.noteInterCoding(at);
  }
  // Overwrites the source that load() read from this same place, so it has to come last. For a
  // macroblock left out, `samples` is still the plain prediction, which is what a decoder shows.
  picture.store(at, samples);
}

}  // namespace kv::h26x
