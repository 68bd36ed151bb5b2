// Codes one plane of every frame. It first chooses all the blocks' modes, then quantises and writes them in
// order; a block that is not worth its bits becomes a skip then.
#pragma once

#include <cstdint>

#include "base/bit_writer.h"
#include "vq_transform/tvq/block_layer.h"
#include "vq_transform/tvq/picture.h"
#include "vq_transform/tvq/rate_control.h"
#include "vq_transform/tvq/reference_plane.h"
#include "vq_transform/tvq/vector_quantizer.h"

namespace kv::tvq {

class TvqPlane {
 public:
  TvqPlane(int index, FrameSize pictureSize, const TvqKernels& kernels);

  // Comes before the encoding of an inter frame. Answers the sum of the blocks' motion errors.
  int64_t searchMotion(const Plane<uint8_t>& source, bool fastMode);

  PlaneResult encode(const Plane<uint8_t>& source, FrameType type, bool fastMode, TvqRateControl& rate,
                     BitWriter& writer);

  // Whether the visible part of what was just encoded differs from the reference.
  bool changed() const;

  // Makes what was just encoded the reference.
  void endFrame();

  const Plane<uint8_t>& reference() const { return reference_.samples(); }

 private:
  // What the blocks of one call of encode share.
  struct Pass {
    const Plane<uint8_t>& source;
    FrameType type;
    bool fastMode;
    int bitsPerBlock;
    BitWriter& writer;
    float multiplier;
    int64_t error = 0;
  };

  void decideMode(const Pass& pass, int column, int row);
  int encodeBlock(Pass& pass, int column, int row);
  QuantizerGoal goalFor(const Pass& pass, const TvqBlockRecord& record) const;
  TreeBlock predict(const TvqBlockRecord& record, int x, int y) const;

  int index_;
  FrameSize size_;
  const TvqKernels* kernels_;
  Plane<uint8_t> reconstruction_;
  ReferencePlane reference_;
  BlockRecords records_;
  TvqVectorQuantizer quantizer_;
  float meanError_ = 0;
  int searchThreshold_ = 0;  // the mean coding error of the reference's blocks
};

}  // namespace kv::tvq
