/*
 * Draws effects that change the colours of one source picture according to elapsed time.
 * BeginWithData makes an EffectSequence when the description names a known effect, and hands other
 * descriptions to the ordinary decoder. The client then adds a source with NewDataSource, fills it
 * through SetSourceData and calls DrawAtTime. The source decodes into a picture of its own, and
 * each draw applies the effect to that picture and writes the result to the target world.
 */
#include "standin/effects/effects.h"

#include <algorithm>
#include <memory>

#include "host/effects.h"
#include "standin/core/services.h"
#include "standin/graphics/pixels.h"
#include "standin/image_compression/codecs.h"

namespace kv {

// Nothing here runs by a clock, so a time base only has to exist.
struct TimeBaseRecord {
  standin::Counted counted{"time base"};
};

// Keeps the source's latest picture, at the effect's size.
struct SequenceDataSourceRecord {
  OwnedWorld picture;
  // Declared after picture so that it is destroyed first, as it decodes into that world.
  OwnedImageSequence decoder;
};

namespace standin {
namespace {

struct Effect {
  FourCC type;
  // Gets one colour byte at a time; progress runs from 0 to kFixedOne.
  uint8_t (*apply)(uint8_t component, Fixed progress);
};

// Inverting ignores progress and is complete from the start. Fading in scales from black: a
// component of 200 at progress one half gives 100.
constexpr Effect kEffects[] = {
    {kInvertEffect, [](uint8_t component, Fixed) { return static_cast<uint8_t>(~component); }},
    {kFadeInEffect, [](uint8_t component,
                       Fixed progress) { return static_cast<uint8_t>(FixedRound(component * progress)); }},
};

const Effect* FindEffect(FourCC type) {
  const Effect* effect = std::ranges::find(kEffects, type, &Effect::type);
  return effect == std::end(kEffects) ? nullptr : effect;
}

class EffectSequence : public ImageSequenceRecord {
 public:
  EffectSequence(const Effect& effect, OffscreenWorld world) : effect_(effect), world_(world) {}

  Result<SequenceDataSource> setSource(Handle description) {
    const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
    if (!image) return Status::BadParameter;
    const Rect bounds = PixelMapOf(world_).bounds;
    // The old decoder writes into the old picture, so it must go before the picture is replaced.
    source_.decoder.reset();
    KV_TRY_ASSIGN(source_.picture, NewWorld(pixel_format::kArgb, bounds));
    MatrixRecord matrix;
    // Decoding also scales the source to the target's size: an image of 40 by 20 for a world of 80
    // by 40 is doubled. That lets draw match rows and pixels one to one.
    HostSetMatrixFromRects(&matrix, image->bounds(), bounds);
    KV_TRY(HostBeginDecompressionSequence(source_.decoder.out(), description, source_.picture, &matrix,
                                          kCopyMode, kHighQuality, {}));
    // Points into this sequence: the caller must not delete it, and it is gone when the sequence
    // is. A second call gives the same address with a new picture behind it.
    return &source_;
  }

  Status draw(Fixed elapsed) {
    if (!source_.decoder) return Status::RefusedInThisState;
    const PlaneView<const uint8_t> source = PixelsOf(PixelMapOf(source_.picture));
    const Surface target = Surface::Of(PixelMapOf(world_));
    // The effect is worked out in a separate row, so the decoded picture stays unchanged and can
    // be drawn again at another time without effects adding up.
    std::vector<uint8_t> row(static_cast<size_t>(source.width) * 4);
    for (int y = 0; y < source.height; ++y) {
      for (size_t i = 0; i < row.size(); ++i) {
        // Pixels are four bytes with alpha first, so bytes 0, 4, 8 and so on are copied and the
        // three colours after each are changed.
        const bool isAlpha = i % 4 == 0;
        row[i] = isAlpha ? source.row(y)[i] : effect_.apply(source.row(y)[i], elapsed);
      }
      KV_TRY(ConvertPixels(Surface::Of({row.data(), 0, source.width, 1}, pixel_format::kArgb),
                           target.window(0, y, source.width, 1)));
    }
    return Status::Ok;
  }

 private:
  const Effect& effect_;
  OffscreenWorld world_;
  SequenceDataSourceRecord source_;
};

Status MakeDescription(FourCC effectType, Handle* made) {
  if (!FindEffect(effectType)) return Status::NoCodec;
  KV_TRY_ASSIGN(OwnedHandle description,
                NewImageDescription({.codecType = effectType, .vendor = kMakerCode, .depth = 32}));
  *made = description.release();
  return Status::Ok;
}

Status BeginWithData(ImageSequence* made, Handle description, const uint8_t*, int32_t, OffscreenWorld world,
                     const MatrixRecord* matrix, int16_t transferMode, uint32_t accuracy) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(description);
  const Effect* effect = image ? FindEffect(image->codecType) : nullptr;
  // Also taken when the description is not a valid one; the ordinary call then decides the status.
  if (!effect)
    return HostBeginDecompressionSequence(made, description, world, matrix, transferMode, accuracy, {});
  if (!world) return Status::BadParameter;
  *made = new EffectSequence(*effect, world);
  return Status::Ok;
}

Status NewDataSource(ImageSequence any, SequenceDataSource* source, FourCC name, int32_t,
                     Handle description) {
  auto* sequence = dynamic_cast<EffectSequence*>(any);
  // The cast gives null for a null sequence or one that is not an effect. Only the first source's
  // name is accepted.
  if (!sequence || name != kFirstEffectSource) return Status::BadParameter;
  KV_TRY_ASSIGN(*source, sequence->setSource(description));
  return Status::Ok;
}

Status SetSourceData(SequenceDataSource source, const uint8_t* data, int32_t size) {
  // Replaces the picture that later draws use and does not touch the target world.
  return source ? HostDecompressSequenceFrame(source->decoder, data, size) : Status::BadParameter;
}

Status DrawAtTime(ImageSequence any, const uint8_t* data, int32_t size, const FrameTimeRecord& time) {
  auto* sequence = dynamic_cast<EffectSequence*>(any);
  // An ordinary sequence decodes the given data at once; an effect ignores it and draws from its
  // source.
  if (!sequence) return HostDecompressSequenceFrame(any, data, size);
  const int32_t elapsed = SaturateToInt32(time.time.value - time.virtualStart);
  // Progress is the share of the duration that has passed: 150 of 600 gives a quarter. Times
  // before the start count as 0 and times after the end as 1.
  return sequence->draw(std::clamp(FixedDivide(elapsed, time.virtualDuration), 0, kFixedOne));
}

const Services kServices{
    Serve(HostNewTimeBase, [] { return ShouldFail(Fallible::Allocation) ? nullptr : new TimeBaseRecord; }),
    Serve(HostDisposeTimeBase, [](TimeBase base) { delete base; }),
    Serve(HostSetTimeBaseRate, [](TimeBase, Fixed) {}),
    Serve(HostSetTimeBaseValue, [](TimeBase, TimeValue, TimeScale) {}),
    Serve(HostSetSequenceTimeBase,
          [](ImageSequence sequence, TimeBase base) {
            // The time base is only checked, not kept, because the time comes with each DrawAtTime
            // call.
            return sequence && base ? Status::Ok : Status::BadParameter;
          }),
    Serve(HostMakeEffectImageDescription, MakeDescription),
    Serve(HostBeginDecompressionSequenceWithData, BeginWithData),
    Serve(HostNewSequenceDataSource, NewDataSource),
    Serve(HostSetSequenceDataSourceData, SetSourceData),
    Serve(HostDecompressSequenceFrameAtTime, DrawAtTime),
};

}  // namespace
}  // namespace standin
}  // namespace kv
