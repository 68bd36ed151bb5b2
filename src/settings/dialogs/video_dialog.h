// The video component's settings dialog. It edits the component's settings in place, so that the preview can
// ask for session options; whoever runs it puts them back unless it ends with OK.
#pragma once

#include <memory>

#include "settings/dialogs/codec_panel.h"
#include "settings/dialogs/dialog_parts.h"
#include "settings/dialogs/preview.h"
#include "settings/video/std_video.h"

namespace kv {

// A frame's title is the item after it.
namespace video_item {
enum : int16_t {
  kIdleField = 4,  // has the selection while no other field does
  kUnusedItem = 5,
  kHelpButton = 6,
  kCompressorLabel = 8,
  kCompressorPopup,
  kFrameRateLabel,
  kFrameRatePopup,
  kFrameRateField,
  kFrameRateUnit,
  kKeyFramesLabel,
  kAutomaticKeysRadio,
  kKeyIntervalRadio,
  kAllKeysRadio,
  kKeyIntervalField,
  kReorderingBox = 20,
  kMotionFrame,
  kDataRateLabel = 23,
  kAutomaticRateRadio,
  kRestrictedRateRadio,
  kDataRateField,
  kLimitLabel = 28,
  kLimitPopup,
  kDataRateFrame,
  kDepthLabel = 32,
  kDepthPopup,
  kQualitySlider,
  kFirstSliderMark,
  kLastSliderMark = 39,
  kQualityFrame,
  kQualityTitle,
  kPassesLabel,
  kMultiPassRadio,
  kSinglePassRadio,
  kCodecPanelAnchor,
  kOptionsButton,
  kCompressorFrame,
  kPreview = 50,
  kPreviewFrame,
};
}  // namespace video_item

class VideoDialog {
 public:
  VideoDialog(StdVideoGlobals& globals, ModalDialog& dialog, CompressorList compressors);

  // UserCancelled when the user cancels.
  Status run(Point where);

 private:
  const CompressorListEntry& compressor() const { return compressors_[chosen_]; }
  bool compressorDoes(uint32_t flag) const { return compressor().compressionFlags & flag; }
  bool compressorHas(uint32_t capability) const { return compressor().capabilities & capability; }
  bool offersReordering() const;

  // video_dialog.cpp
  static bool FilterEvent(DialogRef dialog, EventRecord* event, int16_t* itemHit);
  bool handleEvent(EventRecord& event, int16_t& itemHit);
  Status handleHit(int16_t item);
  Status selectCompressorInPopup();
  Status storeCompressorChoice();
  Status changeCompressor();
  Status setCompressorDefaults();
  Status showCompressor();
  Status layOutSpatialSections();
  void showRows(int first, int last, bool shown, int height);
  Status runCodecOptions();
  Result<Preview::CompressedImage> compressPreview(OffscreenWorld source) const;

  // video_values.cpp
  void loadTemporalControls();
  void loadSpatialControls();
  void showQuality(bool temporal);
  void takeFrameRateChoice();
  void chooseKeyFrames(int radio);
  void chooseDataRate(int radio);
  void applyEnablingRules();
  Status storeTemporalSettings();
  Status storeSpatialSettings();
  bool accepts(int field, double least, double most, double whenLess, double whenNoNumber) const;
  // The item to select, or 0 when all is valid.
  int validateVideoSettings() const;

  ComponentInstance settings_;
  const TestImage& testImage_;
  ModalDialog& dialog_;
  ItemLayout items_;
  uint32_t preferences_;

  CompressorList compressors_;
  size_t chosen_ = 0;
  DepthChoices depths_;
  uint32_t spatialQuality_ = 0;
  uint32_t temporalQuality_ = 0;
  bool sliderShowsTemporal_ = false;

  Preview preview_;
  std::unique_ptr<CodecPanel> codecPanel_;
};

// Unlike the image dialog, this one counts one-bit gray as black and white, where there is a choice anyway.
DepthChoices BuildDepthChoices(uint32_t formatFlags, bool offerBestDepth);

}  // namespace kv
