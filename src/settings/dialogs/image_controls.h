// The controls of the image component, the same in its own dialog and in the panel that it lends to a capture
// channel's. They edit a working copy of the settings, which their owner loads and stores.
#pragma once

#include <memory>
#include <optional>

#include "host/std_image_compression.h"
#include "settings/dialogs/codec_panel.h"
#include "settings/dialogs/dialog_parts.h"
#include "settings/dialogs/preview.h"

namespace kv {

struct StdCompressionGlobals;

// A frame's title is the item after it.
namespace image_item {
enum : int16_t {
  kCustomButton = 3,  // the client's, or the compressor's options
  kSpareBand,
  kCompressorPopup,
  kDepthPopup,
  kQualitySlider,
  kQualityFrame,
  kQualityTitle,
  kCodecPanelArea,
  kCompressorFrame,
  kCompressorTitle,
  kCompressorArea,  // its top left corner is the frame's
  kPreview,
  kFrameRateLabel,
  kFrameRateField,
  kFrameRatePopup,
  kKeyFrameBox,
  kKeyFrameField,
  kKeyFrameUnit,
  kDataRateBox,
  kDataRateField,
  kDataRateUnit,
  kLimitKindPopup,
  kReorderingBox,
  kMotionFrame,
  kMotionTitle,
  kMultiPassRadio,
  kSinglePassRadio,
  kPassesFrame,
  kPassesTitle,
  kHelpButton,
  kLastItem = kHelpButton,
};
}  // namespace image_item

inline constexpr int16_t kImageDialogId = -19070;  // also of the panel's item list

// The menus of the compressor, depth and frame rate pop-ups.
inline constexpr int16_t kCompressorMenuId = -19071;
inline constexpr int16_t kDepthMenuId = -19070;
inline constexpr int16_t kFrameRateMenuId = -19068;

inline ListedMenus ListImageMenus() {
  return ListedMenus({kCompressorMenuId, kDepthMenuId, kFrameRateMenuId});
}

struct WorkingSettings {
  static WorkingSettings Of(ComponentInstance settings);
  static WorkingSettings Of(const CompressionDialogParams& params);
  Status storeIn(ComponentInstance settings, Handle codecSettings) const;
  void storeIn(CompressionDialogParams& params) const;

  SpatialSettings spatial;
  TemporalSettings temporal;
  DataRateSettings dataRate;
  FourCC manufacturer = 0;
  uint32_t partialSyncRate = 0;
  uint8_t reorders = 0;
  MultiPassSettings passes;
  HardDataRateLimits hardLimits;
  std::array<uint8_t, 2> ends{};
};

class ImageControls {
 public:
  enum class Role { Dialog, Panel };

  // `flags` has the bits of the preferences.
  ImageControls(StdCompressionGlobals& globals, ItemLayout items, Role role, uint32_t flags);
  ImageControls(const ImageControls&) = delete;
  ImageControls& operator=(const ImageControls&) = delete;

  Status setUp(const WorkingSettings& settings);
  // Shows other settings, with the compressors that are listed.
  Status load(const WorkingSettings& settings);

  // Each answers whether it dealt with the event or the item, which counts from the dialog's first.
  bool handleEvent(EventRecord& event, int16_t& itemHit);
  bool handleHit(int16_t dialogItem);

  // Takes the typed values into the working settings. False, with the fault selected, when one is not valid.
  bool readBack();

  // Takes the compressor's own items out of the dialog; what they showed was kept by the last read-back.
  void removeCodecPanel() { codecPanel_.reset(); }

  // The working settings without the values that wait behind a box that is off.
  WorkingSettings result() const;
  const CompressorListEntry& compressor() const { return compressors_[chosen_]; }
  bool buttonShowsOptions() const { return buttonShowsOptions_; }
  Preview* preview() { return preview_ ? &*preview_ : nullptr; }

 private:
  static constexpr int kSoftLimit = 3;  // items of the limit kind pop-up
  static constexpr int kHardLimit = 4;

  bool has(uint32_t flag) const { return flags_ & flag; }
  bool isPanel() const { return role_ == Role::Panel; }
  bool usesKeyFrames() const { return offered_.keyFrames && keyFramesOn_; }
  bool limitsDataRate() const { return offered_.dataRate && limitOn_; }
  bool hasCustomButton() const;

  // image_controls.cpp
  Status loadCompressors();
  void layOut();
  void layOutMotion();
  void takeCompressor();
  void applyCompressor();
  void fillDepths();
  void showQualityRows();
  void swapCodecPanel();
  void keepCodecPanelSettings();
  void updateButton();
  void runCodecOptions();
  void refreshPreview();
  Result<Preview::CompressedImage> compressPreview(OffscreenWorld source) const;

  // image_motion.cpp
  void showMotionValues();
  void fillFrameRates();
  void takeFrameRateChoice();
  void switchKeyFrames(bool on);
  void switchLimit(bool on);
  void updateEnabling();
  PString dataRateText() const;
  std::optional<int32_t> typedDataRate() const;
  bool hasOnlyDigits(int field, bool allowsFraction) const;
  bool refuse(int field) const;
  bool readFrameRate();
  bool readKeyFrameRate();
  bool readDataRate();
  bool readMotion();

  // image_quality.cpp
  uint32_t quality(bool temporal) const;
  void setQuality(bool temporal, uint32_t value);
  void restorePreferredQualities();
  void normalizeQualities();
  void showQuality(bool temporal);
  void takeSliderValue();
  void setQualityByKey(bool temporal, uint32_t value);
  void stepQuality(bool temporal, int steps);

  // image_events.cpp
  void followOptionKey(const EventRecord& event);
  // Each answers the item that was hit, 0 for an event that is used up, or none for one left to the host.
  std::optional<int> handleClick(const EventRecord& event);
  std::optional<int> handleKey(const EventRecord& event);
  std::optional<int> handleCommandKey(const EventRecord& event);
  int flash(int button) const;
  void tabToNextField();
  static bool FilterForCodecDialog(DialogRef dialog, EventRecord* event, int16_t* itemHit);

  // Those whose compressor is showing its own dialog, for the filter that is lent to it.
  static inline thread_local ImageControls* behindCodecDialog_ = nullptr;

  StdCompressionGlobals& globals_;
  ItemLayout items_;
  Role role_;
  uint32_t flags_;
  bool inKilobits_;
  WorkingSettings work_;

  CompressorList compressors_;
  size_t chosen_ = 0;
  DepthChoices depths_;
  MotionControls offered_;
  CodecOptions codecOptions_ = CodecOptions::None;

  // What the user last chose, which a compressor that cannot do it does not make the next one forget.
  uint32_t preferredSpatial_ = 0;
  uint32_t preferredTemporal_ = 0;
  int16_t preferredDepth_ = 0;

  bool keyFramesOn_ = false;
  bool limitOn_ = false;
  // Whether the fields hold the rates, which they do while their boxes are on and offered.
  bool keyFrameRateTyped_ = false;
  bool dataRateTyped_ = false;
  int limitKind_ = kSoftLimit;
  bool sliderShowsTemporal_ = false;
  bool buttonShowsOptions_ = false;

  std::optional<Preview> preview_;
  std::unique_ptr<CodecPanel> codecPanel_;
  size_t codecPanelEntry_ = 0;
};

}  // namespace kv
