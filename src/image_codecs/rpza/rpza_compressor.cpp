// The compressing side of the 'rpza' component.
#include <algorithm>

#include "base/numeric.h"
#include "image_codecs/common/compressor.h"
#include "image_codecs/rpza/rpza_codec.h"
#include "image_codecs/rpza/rpza_encoder.h"
#include "image_codecs/rpza/rpza_format.h"

namespace kv::rpza {
namespace {

// Up to normal quality no block keeps all sixteen colours.
int32_t MaxFrameSize(const Rect& rect, uint32_t quality) {
  // Counted in whole blocks and in 64 bits, so that a large rectangle saturates instead of
  // wrapping. A 10 by 6 picture counts as 12 by 8, or 96 pixels: 192 bytes above normal quality
  // and 48 up to it, plus the header.
  const int64_t area = int64_t{RoundUp(rect.width(), kBlockSize)} * RoundUp(rect.height(), kBlockSize);
  return SaturateToInt32((quality > kNormalQuality ? 2 * area : area / 2) + kHeaderSize);
}

// Codes one band of a frame.
class BandCompressor {
 public:
  // The members are initialized in the order of their declaration, and buffer_, width_ and rows_
  // read bounds_ or the parameters, so bounds_ must stay ahead of them. The parameters are held by
  // reference and must outlive the object.
  BandCompressor(RpzaCodecGlobals& globals, const CompressBandParams& params)
      : globals_(globals),
        params_(params),
        bounds_(ImageDescriptionOf(params.description).bounds()),
        buffer_(OutputBuffer(params, MaxFrameSize(bounds_, params.spatialQuality))),
        thresholds_(Thresholds::ForQualities(params.spatialQuality, params.temporalQuality)),
        width_(RoundUp(bounds_.width(), kBlockSize)),
        rows_(RoundUp(params.stopLine - params.startLine, kBlockSize)) {}

  Status run() {
    if (params_.source.pixelSize != 16 && params_.source.pixelSize != 32) return Status::BadParameter;
    // With a flush the buffer holds one strip at a time and is used again for the next. A strip
    // that still does not fit fails later, when code() asks the writer.
    if (params_.flush && params_.bufferSize < 4 * width_) return Status::CodecSpoolError;
    if (params_.conditionFlags & kFirstBand) {
      globals_.similarity = 0;
      globals_.skipsBlocks = false;
      globals_.frameBytes = kHeaderSize;
      // Holds the header's place with a length of zero until the total is known.
      KV_TRY(writeHeader(0));
    }
    // Only the single pass compares with the previous frame.
    KV_TRY(params_.flush || params_.progress ? codeStripByStrip() : codeInOnePass());

    // A flush without data is a seek: back to the header, and then to the end again.
    KV_TRY(params_.flush.hand(nullptr, 0));
    KV_TRY(writeHeader(globals_.frameBytes));
    return params_.flush.hand(nullptr, globals_.frameBytes);
  }

 private:
  // A length that the header cannot hold is left for the reader to measure.
  Status writeHeader(size_t length) {
    ByteWriter out(buffer_);
    out.big<uint32_t>(uint32_t{kFrameHeader} << 24 |
                      (length <= kMaxFrameLength ? static_cast<uint32_t>(length) : 0));
    return out.ok() ? params_.flush.hand(buffer_.data(), out.size()) : Status::CodecSpoolError;
  }

  // Answers the number of blocks skipped.
  Result<int> code(int top, int rows, PlaneView<const uint8_t> previous) {
    // Flushed output starts over at the front of the buffer, while a frame built in memory goes on
    // behind its earlier bands. The offset is capped so that a full buffer gives an empty span,
    // not one out of range.
    ByteWriter out(buffer_.subspan(params_.flush ? 0 : std::min(globals_.frameBytes, buffer_.size())));
    const int skipped = EncodeBlocks(
        {BandPixels(params_.source).window(0, top, width_, rows), previous, params_.source.pixelSize},
        thresholds_, out);
    // Checked before the count moves, so frameBytes never includes a strip that did not fit.
    if (!out.ok()) return Status::CodecSpoolError;
    globals_.frameBytes += out.size();
    KV_TRY(params_.flush.hand(out.written().data(), out.size()));
    return skipped;
  }

  Status codeInOnePass() {
    const bool temporal = params_.temporalQuality != 0;
    KV_TRY_ASSIGN(const int skipped,
                  code(0, rows_, temporal ? BandPixels(params_.previous) : PlaneView<const uint8_t>()));
    const int64_t blocks = int64_t{width_} * rows_ / kBlockPixels;
    // Skipping nothing gives 0, and otherwise the result runs from 1 to 255: 25 of 100 blocks give
    // 6350 / 100 + 1 = 64. The test for zero also keeps a band without blocks from dividing by
    // zero.
    const auto similarity = static_cast<int>(skipped == 0 ? 0 : skipped * int64_t{254} / blocks + 1);
    // Each later band weighs as much as all before it together: 64 followed by 0 gives 32.
    globals_.similarity =
        params_.conditionFlags & kFirstBand ? similarity : (globals_.similarity + similarity) / 2;
    globals_.skipsBlocks |= skipped > 0;
    return Status::Ok;
  }

  // No previous frame is passed, and the count of skipped blocks is not used, so similarity and
  // skipsBlocks stay as they were.
  Status codeStripByStrip() {
    for (int top = 0; top < rows_; top += kBlockSize) {
      KV_TRY(code(top, kBlockSize, {}).status());
      KV_TRY(params_.progress.report(ProgressPhase::Update, FixedDivide(top, rows_)));
    }
    return Status::Ok;
  }

  RpzaCodecGlobals& globals_;
  const CompressBandParams& params_;
  Rect bounds_;
  MutableByteSpan buffer_;
  Thresholds thresholds_;
  int width_;
  int rows_;
};

}  // namespace

Status RpzaGetMaxCompressionSize(PixelMapHandle, const Rect* rect, int16_t, uint32_t quality, int32_t* size) {
  if (!rect || !size) return Status::BadParameter;
  *size = MaxFrameSize(*rect, quality);
  return Status::Ok;
}

Status RpzaPreCompress(RpzaCodecGlobals& globals, CompressBandParams& params) {
  if (ImageDescriptionOf(params.description).depth != 16) return Status::BadParameter;
  CodecCapabilityRecord& capabilities = *params.capabilities;
  AskForWholeBlocks(params.description, capabilities);
  // These are the two pixel sizes that BandCompressor::run accepts.
  capabilities.wantedPixelSize = params.source.pixelSize == 16 ? 16 : 32;
  capabilities.time = 0;
  globals.similarity = 0;
  globals.frameBytes = 0;
  return Status::Ok;
}

Status RpzaBandCompress(RpzaCodecGlobals& globals, CompressBandParams& params) {
  KV_TRY(params.progress.report(ProgressPhase::Open));
  // The status is held back so that progress is closed after a failed band too.
  const Status status = BandCompressor(globals, params).run();
  if (status == Status::Ok && (params.conditionFlags & kLastBand)) {
    // The running mean forgets early bands, but a frame that skips any block must not pass for a key frame.
    FinishCompressedFrame(params, globals.frameBytes,
                          static_cast<uint8_t>(std::max<int>(globals.similarity, globals.skipsBlocks)));
  }
  KV_TRY(params.progress.report(ProgressPhase::Close));
  return status;
}

}  // namespace kv::rpza
