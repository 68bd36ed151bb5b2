// The baseline JPEG encoder. A frame is one stream or field after another, each begun, given its rows in as
// many pieces as the caller likes, and finished.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "base/bit_writer.h"
#include "base/fixed.h"
#include "image_codecs/jpeg/jpeg_block_coder.h"
#include "image_codecs/jpeg/jpeg_headers.h"

namespace kv::jpeg {

class JpegEncoder {
 public:
  // Told the fraction of the rows that lie above the row of MCUs just done. A failure stops the work.
  using Progress = std::function<Status(Fixed)>;

  // The scan stops once it has written more than the buffer's size less a margin.
  void beginFrame(MutableByteSpan buffer, JpegSink sink) {
    out_ = JpegOutput(buffer, std::move(sink));
    limit_ = std::ssize(buffer) - kLimitMargin;
  }
  size_t frameBytes() const { return out_.total(); }

  // BadParameter for a source format that does not go with the plan.
  Status beginField(const JpegStreamPlan& plan, PixelFormat sourceFormat);

  // All pieces but the last are whole rows of MCUs. After a failure, of the header too, it writes nothing and
  // answers that failure.
  Status encodeRows(PlaneView<const uint8_t> source, bool isLastPiece, const Progress& progress);

  // Ends the field also after a failure of its header or its scan, and answers only a failure of its own.
  Status finishField(bool isLastField);

 private:
  static constexpr ptrdiff_t kLimitMargin = 768;

  void encodeMcu(int column, bool isLastOfField);
  void encodeBlock(int component, int x, int y);
  void writeRestartMarker();
  void checkLimit();
  void drainBits();
  void padAndDrainBits();

  JpegOutput out_;
  ptrdiff_t limit_ = 0;  // bytes in the buffer
  bool passedLimit_ = false;
  JpegStreamPlan plan_;
  bool inField_ = false;
  size_t fieldStart_ = 0;
  PendingFieldHeader field_;

  JpegColorConverter converter_;
  std::array<QuantMultipliers, 2> multipliers_{};
  std::array<int, 3> predictors_{};
  unsigned mcusSinceRestart_ = 0;
  unsigned restartCount_ = 0;

  // Scan data gathers here, and is stuffed on its way to the output.
  static constexpr size_t kDrainSize = 4096;
  std::array<uint8_t, kDrainSize + 6 * kMaxBlockBytes + 8> staging_;
  BitWriter bits_;
};

}  // namespace kv::jpeg
