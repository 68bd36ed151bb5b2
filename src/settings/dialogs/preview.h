// The item of a settings dialog that shows the test image as the chosen settings would leave it.
//
// The user drags the view within the image, and zooms in halving steps with the option key.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "host/image_compression.h"
#include "settings/dialogs/item_layout.h"
#include "settings/image/test_image.h"

namespace kv {

struct PreviewSize {
  int width = 0;
  int height = 0;

  bool operator==(const PreviewSize&) const = default;
};

// From the image's own size down to one that fits the box.
std::vector<PreviewSize> PreviewLevels(PreviewSize image, PreviewSize box);

class Preview {
 public:
  struct CompressedImage {
    OwnedHandle description;
    OwnedHandle data;
  };
  using Compress = std::function<Result<CompressedImage>(OffscreenWorld source)>;

  // The image dialog compresses a part of the image, three boxes wide and high, and tries again a while after
  // that failed; it frames the box at every drawing, redraws it at every move of a drag and zooms around the
  // box's centre. The video dialog compresses the whole image at its size, and tries again only after a
  // change; it frames the box only while the image is dragged, redraws it then at most every 5 ticks, and
  // keeps the point that is clicked for a zoom under the pointer.
  enum class Style { ImageDialog, VideoDialog };

  // Without a codec type the box is only erased, and nothing is compressed or tried again; no test means that
  // the settings always have one.
  Preview(ItemLayout items, int item, Style style, Compress compress,
          std::function<bool()> hasCodecType = nullptr);

  // Without a test image the box stays empty.
  void prepare(const TestImage& image);
  void draw();
  // After a change of the settings.
  void refresh();
  // For every event: sets the cursor, and tries again when a compression that failed has waited long enough.
  void observe(const EventRecord& event);
  void click(const EventRecord& event);
  // The part of the test image that is compressed, once there is one.
  PixelMapHandle sourcePixels() const { return source_ ? HostGetOffscreenWorldPixelMap(source_) : nullptr; }

 private:
  enum Cursor { kHand, kZoomIn, kZoomOut, kNoZoom, kCursorCount };

  Rect box() const { return items_.box(item_).inset(1, 1); }
  bool hasImage() const { return result_ || compressed_; }
  bool hasCodecType() const { return !hasCodecType_ || hasCodecType_(); }
  // Where in the box the view lies.
  Rect shownPlace() const;
  size_t startingLevel() const;
  void centreView(int x, int y);
  void renderAroundView();
  Status drawTestImage();
  Status compress();
  void zoom(Point inWindow, bool out);
  void drag(Point onScreen);
  void setCursor(const EventRecord& event) const;

  ItemLayout items_;
  int item_;
  Style style_;
  Compress compress_;
  std::function<bool()> hasCodecType_;
  std::array<OwnedHandle, kCursorCount> cursors_;

  TestImage image_;
  OwnedWorld fileImage_;  // a picture file, so that it is read only once
  std::vector<PreviewSize> levels_;
  size_t level_ = 0;
  // Parts of the image at the current level.
  Rect view_;
  Rect rendered_;

  OwnedWorld source_;  // holds `rendered_`
  OwnedWorld result_;
  // Kept, and decompressed at every drawing, when there is no memory for `result_`.
  std::optional<CompressedImage> compressed_;
  bool isStale_ = true;
  bool isDragged_ = false;
  std::optional<uint32_t> nextTry_;
};

}  // namespace kv
