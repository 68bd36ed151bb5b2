/*
 * Encodes a picture segment by segment into a frame of fixed size. The quality first selects a row
 * of a table, which settles how much detail is read, which transform runs, how many coefficients
 * are coded and how the quantisers are found. Each segment is then read, transformed, quantised
 * and packed, in that order, through two work areas that are reused for the whole frame.
 */
#include "dv/encoder/frame_encoder.h"

#include <algorithm>

#include "dv/encoder/block_coding.h"
#include "dv/encoder/forward_transform.h"

namespace kv::dv {
namespace {

using Coarse = SearchState::Coarse;

enum class Detail { BothFields, OneField, Reduced };
enum class Quantizing { EstimateOrSearch, Search, Minimal };

struct QualityLevel {
  uint32_t lowestQuality;
  Detail detail;
  int codedEnd;  // the first scan index that is left out
  Quantizing quantizing;
  SearchState initialState;
};

// Rows run from the highest bound to the lowest, and the first one that the quality reaches wins:
// 600 takes the 512 row. The last bound must stay 0 so that the lookup always finds a row. That
// row's initial state is never used, as minimal quantising does no search.
constexpr QualityLevel kQualityLevels[] = {
    {768, Detail::BothFields, 64, Quantizing::EstimateOrSearch, {4, Coarse::None}},
    {512, Detail::BothFields, 64, Quantizing::Search, {4, Coarse::None}},
    {256, Detail::OneField, kQuantAreaStarts[3], Quantizing::Search, {8, Coarse::All}},
    {1, Detail::Reduced, kQuantAreaStarts[2], Quantizing::Search, {12, Coarse::All}},
    {0, Detail::Reduced, 11, Quantizing::Minimal, {}},
};

struct Pipeline {
  QualityLevel level;
  PlaneView<const uint8_t> pixels;
  SegmentReader read;
  SegmentTransform transform;
};

Pipeline ChooseDvEncodePipeline(Sampling sampling, SourcePicture source, uint32_t quality) {
  const QualityLevel& level = *std::ranges::find_if(kQualityLevels, [quality](const QualityLevel& candidate) {
    return quality >= candidate.lowestQuality;
  });
  // Doubling the stride and halving the height turns a full picture into its first field: rows 0,
  // 2, 4 and so on. `source` is a copy, so the caller's view is unchanged.
  if (level.detail != Detail::BothFields && source.size == PictureSize::Full) {
    source.size = PictureSize::OneField;
    source.pixels.stride *= 2;
    source.pixels.height /= 2;
  }
  // A half-size picture takes the reduced transform at every quality.
  const bool reduced = level.detail == Detail::Reduced || source.size == PictureSize::Half;
  return {level, source.pixels, ChooseSegmentReader(source.format, sampling, source.size),
          reduced                                ? TransformSegmentReduced
          : source.size == PictureSize::OneField ? TransformSegmentOneField
                                                 : TransformSegmentAdaptive};
}

void QuantizeSegment(const DVSegmentWork& work, const QualityLevel& level, SearchState& state,
                     DVQuantState& segment) {
  segment.analyse(work, level.codedEnd);
  if (level.quantizing == Quantizing::Minimal) {
    segment.fixMinimalQuantizers();
  } else if (level.quantizing == Quantizing::Search || !segment.estimateQuantizers()) {
    // Reached directly or after a failed estimate, whose partial bit counts the search clears
    // first. An estimate that fits leaves `state` alone, so the next segment starts from the last
    // searched one.
    state = segment.searchQuantizers(state);
  }
  segment.finish();
}

void WriteVideoIds(size_t sequence, int segment, uint8_t counter, uint8_t* difBlocks) {
  for (int m = 0; m < kSegmentMacroblocks; ++m) {
    // Blocks are numbered through the sequence: with five to a segment, block 3 of segment 2 is
    // number 13.
    WriteDifId(difBlocks + m * kDifBlockBytes, sequence, DifSection::Video, segment * kSegmentMacroblocks + m,
               counter);
  }
}

}  // namespace

void EncodeDvVideoFrame(const DvVariant& variant, const SourcePicture& source, const ColorTables& colors,
                        uint32_t quality, const FrameLabels& labels, uint8_t* frame) {
  const Pipeline pipeline = ChooseDvEncodePipeline(variant.sampling, source, quality);
  DVSegmentWork work;
  DVQuantState quantized;
  for (size_t sequence = 0; sequence < variant.sequenceCount; ++sequence) {
    WriteDifSequenceHeaderBlocks(variant, labels, sequence, frame);
    for (const auto& run : kDifSegmentOrder) {
      // The search state passes from segment to segment within a run and starts afresh with each
      // run. The order of visits therefore affects the quantisers chosen, but not the layout,
      // since each segment is written at its own offset.
      SearchState state = pipeline.level.initialState;
      for (const int segment : run) {
        pipeline.read(pipeline.pixels, colors, PlaceSegment(variant, sequence, segment), work);
        pipeline.transform(work);
        QuantizeSegment(work, pipeline.level, state, quantized);
        uint8_t* difBlocks = frame + SegmentOffset(sequence, segment);
        WriteVideoIds(sequence, segment, labels.counter, difBlocks);
        PackSegmentDifBlocks(quantized, difBlocks);
      }
    }
  }
}

}  // namespace kv::dv
