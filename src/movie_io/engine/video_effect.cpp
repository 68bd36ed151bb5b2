/*
 * Plays an image effect as a decompression sequence whose data is the settings container and whose
 * input is the caller's frame. After Create, setSourceDescription makes the data source that
 * setSourceFrame fills, so it has to come first. Each draw then renders into the world that Create
 * made, at the moment it is given.
 */
#include "movie_io/engine/video_effect.h"

#include <algorithm>

namespace kv {

Result<VideoEffect> VideoEffect::Create(AtomContainer settings, const Rect& bounds) {
  VideoEffect effect;
  effect.settings_ = settings;
  KV_TRY_ASSIGN(effect.world_, NewWorld(kFormat, bounds));
  EraseWorld(effect.world_);

  const AtomRef root(settings);
  const Status named = root.addValue<FourCC>(kEffectSourceAtom, kFirstEffectSource);
  // A container that already names a source is accepted, so the same settings can serve again.
  if (named != Status::DuplicateAtom) KV_TRY(named);
  KV_TRY(HostMakeEffectImageDescription(root.value<FourCC>(kEffectTypeAtom).value_or(0),
                                        effect.description_.out()));
  // Right and bottom stand for width and height, which holds for bounds that begin at 0, 0.
  ImageDescriptionOf(effect.description_).width = bounds.right;
  ImageDescriptionOf(effect.description_).height = bounds.bottom;

  // The sequence is given a raw pointer into the handle, which must not move during the call.
  const HandleLock lock(settings);
  KV_TRY(HostBeginDecompressionSequenceWithData(effect.sequence_.out(), effect.description_, *settings,
                                                static_cast<int32_t>(BytesOf(settings).size()), effect.world_,
                                                nullptr, kDitherMode, kHighQuality));
  effect.timeBase_.reset(HostNewTimeBase());
  if (!effect.timeBase_) return Status::OutOfMemory;
  // At rate 0 the time stands still between draws, and draw alone moves it.
  HostSetTimeBaseRate(effect.timeBase_, 0);
  KV_TRY(HostSetSequenceTimeBase(effect.sequence_, effect.timeBase_));
  return effect;
}

Status VideoEffect::setSourceDescription(Handle description) {
  return HostNewSequenceDataSource(sequence_, &source_, kFirstEffectSource, 1, description);
}

Status VideoEffect::setSourceFrame(ByteSpan frame) {
  return HostSetSequenceDataSourceData(source_, frame.data(), static_cast<int32_t>(frame.size()));
}

// With the duration as its scale, the time runs from 0 to 1.
Status VideoEffect::draw(int64_t time, int64_t duration) {
  // An unknown duration of 0 becomes 1, as a scale cannot be zero. Time 15 of duration 30 is
  // 15/30, the middle of the effect.
  const TimeValue whole = std::max(SaturateToInt32(duration), 1);
  HostSetTimeBaseValue(timeBase_, SaturateToInt32(time), whole);
  const FrameTimeRecord frameTime{.time = {time, whole},
                                  .duration = whole,
                                  .frameNumber = 1,
                                  .flags = FrameTimeRecord::kHasVirtualTimes,
                                  .virtualDuration = whole};
  const HandleLock lock(settings_);
  return HostDecompressSequenceFrameAtTime(sequence_, *settings_,
                                           static_cast<int32_t>(BytesOf(settings_).size()), frameTime);
}

}  // namespace kv
