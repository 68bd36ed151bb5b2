// Drives the encoder core, and holds every frame against the separate decoder.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "standin/components/tmc/decoder.h"
#include "support/test_pictures.h"
#include "vq_transform/tmc/encoder.h"
#include "vq_transform/tmc/source_converter.h"

namespace kv::tmc {

// Feeds pictures one by one through an encoder and a decoder built from that encoder's sequence
// header. A coded frame must decode to exactly the encoder's own reconstruction, since a
// difference would spread through the frames predicted from it; a failed or skipped frame never
// reaches the decoder. Tests read the results from StreamFrame, and call CodeClip when one clip in
// a fresh stream is enough.
struct StreamFrame : standin::tmc::FrameInfo {
  // A failed frame has no bytes either, so the status tells the two apart.
  bool skipped() const { return status == Status::Ok && bytes.empty(); }

  Status status = Status::Ok;
  std::vector<uint8_t> bytes;
  double psnr = 0;  // of luma
};

class Stream {
 public:
  explicit Stream(PictureSize size, const TmcSettings& settings = {}, const Kernels& kernels = kSse2Kernels)
      : encoder(kernels), capacity(2 * MacroblockCount(CodedSize(size)) * 256), store_(CodedSize(size)) {
    // Settings go in before initialize(), as the header read below is fixed by then.
    encoder.settings() = settings;
    EXPECT_EQ(encoder.initialize(size), Status::Ok);
    decoder_.emplace(standin::tmc::ReadSequenceHeader(encoder.sequenceHeader()).value());
  }

  StreamFrame code(const test::Picture& picture, const TmcPerFrameParams& params) {
    const PictureView source = ConvertSource(picture.view(), SourceLayout::Argb32, store_);
    StreamFrame frame;
    std::vector<uint8_t> output(capacity);
    const Result<EncodedFrame> encoded = encoder.encodeFrame(source, params, output);
    frame.status = encoded.status();
    if (!encoded || encoded->kind == FrameKind::Skipped) return frame;

    output.resize(encoded->size);
    frame.bytes = output;
    const auto info = decoder_->decode(frame.bytes);
    EXPECT_TRUE(info) << "the frame cannot be decoded";
    // Assigns the base part alone, so the status and bytes set above survive.
    static_cast<standin::tmc::FrameInfo&>(frame) = info.value_or(standin::tmc::FrameInfo{});
    EXPECT_EQ(frame.isKey, encoded->kind == FrameKind::Key);

    const PictureView own = encoder.reconstruction();
    const standin::tmc::Planes& decoded = decoder_->picture();
    EXPECT_EQ(test::MaxDifference(own.luma, decoded[0].view()), 0);
    EXPECT_EQ(test::MaxDifference(own.chroma[0], decoded[1].view()), 0);
    EXPECT_EQ(test::MaxDifference(own.chroma[1], decoded[2].view()), 0);
    frame.psnr = test::Psnr(source.luma, decoded[0].view());
    return frame;
  }

  std::vector<StreamFrame> code(const test::Clip& clip, int count, TmcPerFrameParams params) {
    std::vector<StreamFrame> frames;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(i);
      // Overwrites the caller's flag: a rate of 4 forces frames 0, 4 and 8, and a rate of 0 would
      // divide by zero.
      params.forceKeyFrame = i % params.keyFrameRate == 0;
      frames.push_back(code(clip.frame(i), params));
      EXPECT_EQ(frames.back().status, Status::Ok);
    }
    return frames;
  }

  TmcEncoder encoder;
  // Read again for each picture, so a test may change it between calls.
  size_t capacity;

 private:
  TmcPicture store_;
  std::optional<standin::tmc::Decoder> decoder_;
};

inline std::vector<StreamFrame> CodeClip(const test::Clip& clip, int count, const TmcPerFrameParams& params,
                                         const TmcSettings& settings = {}) {
  return Stream({clip.width, clip.height}, settings).code(clip, count, params);
}

}  // namespace kv::tmc
