/*
 * Turns rows of pixels into the entropy-coded scan of one JPEG stream or Motion-JPEG field at a
 * time. Beginning a field sets up the multipliers and writes the headers; each row of MCUs is then
 * converted and coded block by block into a staging array, from where whole bytes move to the
 * output, stuffed unless the framing is format B. Predictors, pending bits and restart counts
 * carry over between calls, so the pieces of a field must come in order.
 */
#include "image_codecs/jpeg/jpeg_encoder.h"

#include "base/numeric.h"

namespace kv::jpeg {

Status JpegEncoder::beginField(const JpegStreamPlan& plan, PixelFormat sourceFormat) {
  // Stays false when the converter refuses the format, so that encodeRows() and finishField()
  // refuse as well.
  inField_ = false;
  if (!converter_.select(sourceFormat, plan.gray, plan.sampling, plan.width)) return Status::BadParameter;
  plan_ = plan;
  for (int table = 0; table < plan.tables(); ++table)
    multipliers_[table] = BuildQuantMultipliers(plan.quantTables[table]);
  predictors_ = {};
  mcusSinceRestart_ = restartCount_ = 0;
  passedLimit_ = false;
  bits_ = BitWriter(staging_);
  inField_ = true;

  // finishField() patches the field header in the buffer, so a Motion-JPEG field must not leave it
  // before then. Holding has to start before the headers, which offer their bytes to the sink as
  // they go.
  out_.hold(plan.framing != Framing::Still);
  fieldStart_ = out_.total();
  field_ = WriteJpegHeaders(plan, out_);
  out_.offer();
  return out_.status();
}

Status JpegEncoder::encodeRows(PlaneView<const uint8_t> source, bool isLastPiece, const Progress& progress) {
  if (!inField_ || source.width != plan_.width) return Status::BadParameter;
  // Nothing follows a header or scan that failed but the field's end.
  KV_TRY(out_.status());
  const int mcuHeight = plan_.sampling.mcuHeight();
  const int columns = DivideRoundingUp(source.width, plan_.sampling.mcuWidth());
  for (int y = 0; y < source.height; y += mcuHeight) {
    converter_.convert(source.window(0, y, source.width, source.height - y));
    // In a last piece of 40 rows with MCUs 16 high, the row at y = 32 is the last, as 32 + 16 >=
    // 40. It is also cut short, so progress is told only for 0 and 16.
    const bool isLastRow = isLastPiece && y + mcuHeight >= source.height;
    for (int column = 0; column < columns; ++column) {
      encodeMcu(column, isLastRow && column + 1 == columns);
      KV_TRY(out_.status());
      if (passedLimit_) return Status::CodecSpoolError;
    }
    if (y + mcuHeight <= source.height)
      KV_TRY(progress(static_cast<Fixed>(int64_t{y} * kFixedOne / source.height)));
  }
  return Status::Ok;
}

Status JpegEncoder::finishField(bool isLastField) {
  if (!std::exchange(inField_, false)) return Status::BadParameter;
  // Drops a failure of the header or scan; otherwise the padding, end marker and field header
  // below would not be written.
  out_.resume();
  padAndDrainBits();
  if (plan_.framing != Framing::FieldB) out_.byte(kMarkerPrefix).byte(kEoi);

  if (plan_.framing != Framing::Still) {
    MjpegFieldHeader& header = field_.header;
    header.fieldSize = static_cast<uint32_t>(out_.total() - fieldStart_);
    // A field of 1000 bytes is padded to 1008, with 8 fill bytes. The next field starts there, so
    // its offset is the padded size.
    header.paddedSize = RoundUp(header.fieldSize, kFieldAlignment);
    header.nextField = isLastField ? 0 : header.paddedSize;
    out_.fill(header.paddedSize - header.fieldSize, plan_.framing == Framing::FieldA ? kMarkerPrefix : 0);
    KV_TRY(out_.status());
    header.store(out_.written().subspan(field_.place));
  }
  // flush() does nothing while the output holds.
  out_.hold(false);
  out_.flush();
  return out_.status();
}

// No restart marker follows the last MCU of a field.
void JpegEncoder::encodeMcu(int column, bool isLastOfField) {
  for (int y = 0; y < plan_.sampling.down; ++y) {
    for (int x = 0; x < plan_.sampling.across; ++x) encodeBlock(0, column * plan_.sampling.across + x, y);
  }
  for (int component = 1; component < plan_.components(); ++component) encodeBlock(component, column, 0);
  // Tested only between MCUs, so the staging array keeps room beyond kDrainSize for the six blocks
  // an MCU can have.
  if (bits_.bitCount() >= 8 * kDrainSize) drainBits();

  if (plan_.restartInterval != 0 && ++mcusSinceRestart_ == plan_.restartInterval && !isLastOfField)
    writeRestartMarker();
  checkLimit();
}

void JpegEncoder::encodeBlock(int component, int x, int y) {
  const int table = component == 0 ? kLuma : kChroma;
  const Plane<int16_t>& samples = converter_.component(component);
  const QuantizedBlock block =
      TransformBlock(&samples.at(8 * x, 8 * y), samples.stride(), multipliers_[table]);
  // Both chroma components share tables, but each has its own DC predictor.
  if (!EncodeJpegBlock(block, plan_.huffmanTables->dc[table], plan_.huffmanTables->ac[table],
                       predictors_[component], bits_)) {
    out_.fail(Status::CodecError);
  }
}

void JpegEncoder::writeRestartMarker() {
  padAndDrainBits();
  // The marker numbers run from 0 to 7 and start over: the tenth marker of a field is 0xD1.
  out_.byte(kMarkerPrefix).byte(static_cast<uint8_t>(kRst0 + restartCount_++ % 8));
  // A decoder sets its predictors to zero at a restart marker, so the next DC differences must
  // count from zero too.
  predictors_ = {};
  mcusSinceRestart_ = 0;
  out_.flush(true);
}

// An MCU at the margin can still be written in full, and a marker or the end of the field after it: a
// scan that passes the limit stops, and its field is still finished.
void JpegEncoder::checkLimit() {
  // Stuffing at most doubles the bytes that wait in the staging area.
  const auto waiting = static_cast<ptrdiff_t>(bits_.bitCount() / 8);
  if (static_cast<ptrdiff_t>(out_.size()) + 2 * waiting <= limit_) return;
  drainBits();
  passedLimit_ = static_cast<ptrdiff_t>(out_.size()) > limit_;
}

// Moves the whole bytes to the output, and keeps the bits left over.
void JpegEncoder::drainBits() {
  const size_t whole = bits_.bitCount() / 8;
  const auto leftOver = static_cast<unsigned>(bits_.bitCount() % 8);
  bits_.flush();
  const ByteSpan bytes(staging_.data(), whole);
  if (plan_.framing == Framing::FieldB) {
    out_.write(bytes);
  } else {
    AddByteStuffing(bytes, [&](ByteSpan piece) { out_.write(piece); });
  }
  bits_ = BitWriter(staging_);
  // After 19 bits two whole bytes have gone out, and the top 3 bits of the third start the new
  // writer.
  if (leftOver != 0) bits_.put(staging_[whole] >> (8 - leftOver), leftOver);
}

void JpegEncoder::padAndDrainBits() {
  // The bits missing from the last byte are filled with ones: 13 bits get 3 more, and a full byte
  // gets none.
  const auto missing = static_cast<unsigned>(-bits_.bitCount() % 8);
  bits_.put((1u << missing) - 1, missing);
  drainBits();
}

}  // namespace kv::jpeg
