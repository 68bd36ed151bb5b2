/*
 * Turns a compressed frame into a picture one segment at a time: each is decoded to coefficients,
 * transformed in place and written to its position, through a work area that the next segment
 * overwrites.
 */
#include "dv/decoder/frame_decoder.h"

#include "dv/decoder/segment_decoder.h"

namespace kv::dv {
namespace {

void TransformSegment(Sampling sampling, const OutputPicture& output, DVSegmentWork& work) {
  for (DvMacroblock& macroblock : work) {
    for (int b = 0; b < kMacroblockBlocks; ++b) {
      // Asks the same rule the writers are built on, so that where they skip samples the ones they
      // read are means.
      const bool halved = WantsHalvedBlock(output.format, sampling, output.size, b);
      halved ? InverseTransformHalved(macroblock[b]) : InverseTransform(macroblock[b]);
    }
  }
}

}  // namespace

void DecodeDvFrame(const DvVariant& variant, const uint8_t* frame, const LumaTable& luma,
                   const OutputPicture& output) {
  const auto decode = output.size == PictureSize::Half ? DecodeDvSegmentFast : DecodeDvSegmentFull;
  const DvPixelWriter write = ChoosePixelWriter(output.format, variant.sampling, output.size);
  // Adapted once per frame, as the format can't change between segments.
  const LumaTable table = luma.forFormat(output.format);
  DVSegmentWork work;
  for (size_t sequence = 0; sequence < variant.sequenceCount; ++sequence) {
    for (const auto& run : kDifSegmentOrder) {
      for (const int segment : run) {
        decode(frame + SegmentOffset(sequence, segment), work);
        TransformSegment(variant.sampling, output, work);
        write(work, table, PlaceSegment(variant, sequence, segment), output.pixels);
      }
    }
  }
}

}  // namespace kv::dv
