// The slider, which shows the spatial quality or, with the option key, the temporal one.
#include "host/video_channel.h"
#include "settings/dialogs/image_controls.h"
#include "settings/image/std_compression.h"

namespace kv {

using namespace image_item;

uint32_t ImageControls::quality(bool temporal) const {
  if (temporal) return work_.temporal.temporalQuality;
  return work_.spatial.spatialQuality;
}

void ImageControls::setQuality(bool temporal, uint32_t value) {
  if (temporal) {
    work_.temporal.temporalQuality = value;
  } else {
    work_.spatial.spatialQuality = value;
  }
}

void ImageControls::restorePreferredQualities() {
  setQuality(false, preferredSpatial_);
  setQuality(true, preferredTemporal_);
}

// The compressor, or else the capture source, turns the qualities into those that it really has.
void ImageControls::normalizeQualities() {
  const SpatialSettings spatial = work_.spatial;
  const ComponentInstance channel = isPanel() ? globals_.videoChannel : ComponentInstance();
  if (spatial.codecType != 0) {
    uint32_t spatialQuality = quality(false), temporalQuality = quality(true), time = 0;
    // The compressor may judge by the picture that the preview shows.
    const PixelMapHandle pixels = preview_ ? preview_->sourcePixels() : nullptr;
    const Rect part = pixels ? Rect(RecordOf<PixelMapRecord>(pixels).bounds) : Rect();
    Status status = HostGetCompressionTime(pixels, pixels ? &part : nullptr, spatial.depth, spatial.codecType,
                                           spatial.codec, &spatialQuality, &temporalQuality, nullptr);
    ComponentInstance source;
    if (status != Status::Ok && channel && VideoChannelGetSourceComponent(channel, &source) == Status::Ok) {
      const Rect noImage;
      status = VideoSourceSetCompression(source, spatial.codecType, spatial.depth, &noImage, &spatialQuality,
                                         &temporalQuality, &time);
    }
    if (status == Status::Ok) {
      setQuality(false, spatialQuality);
      setQuality(true, temporalQuality);
    }
  }
  items_.setValue(kQualitySlider, static_cast<int>(quality(sliderShowsTemporal_)));
  if (channel) {
    Ignore(VideoChannelSetCompression(channel, spatial.depth, spatial.codec, quality(false), quality(true),
                                      work_.temporal.keyFrameRate));
  }
}

void ImageControls::showQuality(bool temporal) {
  using enum DialogString;
  sliderShowsTemporal_ = temporal;
  const DialogString title = isPanel() ? (temporal ? PanelTemporalQuality : PanelSpatialQuality)
                                       : (temporal ? TemporalQuality : SpatialQuality);
  items_.setText(kQualityTitle, LoadDialogString(title));
  items_.fitToText(kQualityTitle, 2);
  items_.setValue(kQualitySlider, static_cast<int>(quality(temporal)));
  items_.redraw(kQualityFrame);
}

// The temporal quality keeps its distance from the spatial one.
void ImageControls::takeSliderValue() {
  const uint32_t spatialBefore = quality(false), temporalBefore = quality(true);
  setQuality(sliderShowsTemporal_, static_cast<uint32_t>(items_.value(kQualitySlider)));
  normalizeQualities();
  if (quality(false) != spatialBefore) {
    preferredSpatial_ = quality(false);
    const int64_t moved = int64_t{preferredTemporal_} + preferredSpatial_ - spatialBefore;
    preferredTemporal_ = usesKeyFrames()
                             ? static_cast<uint32_t>(std::clamp<int64_t>(moved, 0, kLosslessQuality))
                             : preferredSpatial_;
    setQuality(true, preferredTemporal_);
    normalizeQualities();
  }
  if (quality(true) != temporalBefore) preferredTemporal_ = quality(true);
  refreshPreview();
}

void ImageControls::setQualityByKey(bool temporal, uint32_t value) {
  setQuality(temporal, value);
  normalizeQualities();
  if (!temporal && quality(false) != value) preferredSpatial_ = quality(false);
  if (quality(true) != value) preferredTemporal_ = quality(true);
  refreshPreview();
}

// A step is the distance between two tick marks, made a little short so that none passes the maximum. Steps
// count from the slider's value, also when it shows the other quality.
void ImageControls::stepQuality(bool temporal, int steps) {
  const ControlRef slider = items_.control(kQualitySlider);
  const int minimum = HostGetControlMinimum(slider), maximum = HostGetControlMaximum(slider);
  int16_t firstTick = 0, lastTick = 0;
  HostGetSliderTicks(slider, &firstTick, &lastTick);
  if (lastTick <= firstTick || maximum <= minimum) return;
  const Fixed step = FixedDivide(maximum - minimum, lastTick - firstTick) - 1;
  const int tick = DivideRounded(int64_t{HostGetControlValue(slider)} * kFixedOne, step) + steps;
  const int64_t value = tick > firstTick ? int64_t{tick} * step / kFixedOne : firstTick;
  setQualityByKey(temporal, static_cast<uint32_t>(std::clamp<int64_t>(value, minimum, maximum)));
}

}  // namespace kv
