/*
 * Shows a test image after compression, at one of several sizes, and lets the user zoom and drag
 * it. prepare() works out the sizes, picks one, and has the part around the view rendered into
 * `source_`; draw() compresses that when it is stale and copies the outcome into the window. The
 * view and the rendered part are both in pixels of the current level, so a change of level has to
 * be followed by a new view and a new rendering. refresh() drops the outcome, and the next draw()
 * makes it again.
 */
#include "settings/dialogs/preview.h"

#include "host/drawing.h"
#include "host/graphics_port.h"
#include "host/system.h"
#include "host/user_input.h"

namespace kv {
namespace {

constexpr int16_t kFirstCursor = -19071;
constexpr size_t kMostHalvings = 9;
constexpr int kNegligibleOvershoot = 20;  // pixels
constexpr int kRenderedBoxes = 3;
constexpr int kStartingBoxes = 4;  // how many box widths the image may start with
constexpr uint32_t kRetryTicks = 120;
constexpr uint32_t kRestTicks = 5;
constexpr uint32_t kDragRedrawTicks = 5;  // in the video dialog

// Flags of a test image.
constexpr uint16_t kStartAtFullSize = 0x1;
constexpr uint16_t kStartFitted = 0x2;

int Scale(int value, int numerator, int denominator) {
  // The product is formed in 64 bits, so it cannot overflow before the division, which drops the
  // fraction: 1000 * 240 / 720 gives 333.
  return static_cast<int>(int64_t{value} * numerator / denominator);
}

PreviewSize Fitted(PreviewSize image, PreviewSize box) {
  // Compares the proportions without dividing. An image of 720 by 480 in a box of 320 by 240 is
  // bound by the width and becomes 320 by 213; a very thin image keeps at least one pixel.
  if (box.height * image.width < box.width * image.height)
    return {std::max(1, Scale(box.height, image.width, image.height)), box.height};
  return {box.width, std::max(1, Scale(box.width, image.height, image.width))};
}

// As much of `size` as the image has, as nearly around the point as the image allows.
Rect PartAround(int x, int y, PreviewSize size, PreviewSize image) {
  const int width = std::min(size.width, image.width);
  const int height = std::min(size.height, image.height);
  // The part is never larger than the image, so the upper limit is not below 0. A part 300 wide
  // around x = 50 would start at -100 and starts at 0 instead.
  return Rect::At(std::clamp(x - width / 2, 0, image.width - width),
                  std::clamp(y - height / 2, 0, image.height - height), width, height);
}

int CentreX(const Rect& rect) {
  // Rounds half the width down just as PartAround does, so a view centred on its own centre does
  // not creep.
  return rect.left + rect.width() / 2;
}

int CentreY(const Rect& rect) {
  return rect.top + rect.height() / 2;
}

Status Decompress(const Preview::CompressedImage& image, PixelMapHandle into, const Rect& place,
                  int16_t transferMode) {
  // The bytes are passed by pointer, so the handle must not move until the call is done.
  const HandleLock lock(image.data);
  const ByteSpan data = BytesOf(image.data);
  return HostDecompressImage(data.data(), static_cast<int32_t>(data.size()), image.description, into, &place,
                             transferMode);
}

// Drawing reaches only the box, for as long as it lives: what lies around it in the window is left out.
class ClipToBox {
 public:
  ClipToBox(const Rect& box, const Rect& window) {
    const Rect around[] = {{window.top, window.left, box.top, window.right},
                           {box.bottom, window.left, window.bottom, window.right},
                           {box.top, window.left, box.bottom, box.left},
                           {box.top, box.right, box.bottom, window.right}};
    for (const Rect& band : around) HostExcludeFromClip(band);
  }
  ClipToBox(const ClipToBox&) = delete;
  ClipToBox& operator=(const ClipToBox&) = delete;
  ~ClipToBox() {
    // One restore for each band excluded above; the two counts have to change together.
    for (int band = 0; band < 4; ++band) HostRestoreClip();
  }
};

Result<OwnedWorld> ReadPictureFile(const TestImage& image) {
  KV_TRY_ASSIGN(OwnedWorld world, NewWorld(pixel_format::kArgb, image.bounds));
  EraseWorld(world);
  const CurrentPort port(world);
  KV_TRY(HostDrawPictureFile(image.file, image.bounds));
  return world;
}

}  // namespace

// Halves the image until it fits, then ends with a size that fits the box. For 1600 by 1200 in 320
// by 240 the levels are 1600, 800, 400 and 320 wide: the next halving, 200, would leave the box
// partly empty, so the fitted size takes its place. An image that fits from the start gets one
// level, its own size, and is not enlarged.
std::vector<PreviewSize> PreviewLevels(PreviewSize image, PreviewSize box) {
  std::vector<PreviewSize> levels;
  PreviewSize size = image;
  while ((size.width > box.width || size.height > box.height) && levels.size() < kMostHalvings) {
    levels.push_back(size);
    size = {std::max(1, size.width / 2), std::max(1, size.height / 2)};
  }
  const bool fillsBox = levels.empty() || size.width == box.width || size.height == box.height;
  // Drops a level hardly larger than the final one: 660 by 500 in a box of 320 by 240 loses its
  // 330 by 250 level and goes straight to 316 by 240. The first level, the full size, is kept in
  // any case.
  if (levels.size() > 1 && levels.back().width - box.width < kNegligibleOvershoot &&
      levels.back().height - box.height < kNegligibleOvershoot) {
    levels.pop_back();
  }
  levels.push_back(fillsBox ? size : Fitted(image, box));
  return levels;
}

Preview::Preview(ItemLayout items, int item, Style style, Compress compress,
                 std::function<bool()> hasCodecType)
    : items_(items),
      item_(item),
      style_(style),
      compress_(std::move(compress)),
      hasCodecType_(std::move(hasCodecType)) {
  // The ids follow the order of the Cursor enum and advance even past a missing resource, so each
  // cursor keeps its slot. An empty slot is tested for before use.
  for (int16_t id = kFirstCursor; OwnedHandle & cursor : cursors_) {
    if (const Handle resource = HostGetResource(kCursorResource, id++)) {
      HostDetachResource(resource);
      cursor.reset(resource);
    }
  }
}

void Preview::prepare(const TestImage& image) {
  image_ = image;
  fileImage_.reset();
  source_.reset();
  levels_.clear();
  // Comes before the early return, so that the previous image also goes when there is nothing to
  // show. The empty levels then keep setCursor() from indexing them.
  refresh();
  if (image.kind == TestImage::Kind::None || image.shownPart.width() > INT16_MAX ||
      image.shownPart.height() > INT16_MAX || box().empty()) {
    return;
  }

  levels_ =
      PreviewLevels({image.shownPart.width(), image.shownPart.height()}, {box().width(), box().height()});
  level_ = startingLevel();
  if (image.kind == TestImage::Kind::OfPictureFile) {
    // A failed reading is no error: drawTestImage() then draws from the file itself.
    if (Result<OwnedWorld> world = ReadPictureFile(image)) fileImage_ = *std::move(world);
  }
  centreView(levels_[level_].width / 2, levels_[level_].height / 2);
  renderAroundView();
}

size_t Preview::startingLevel() const {
  const size_t last = levels_.size() - 1;
  // The fitted size wins when both flags are set. With neither, a box 320 wide allows up to 1280
  // pixels on the longer side, so levels of 1600, 800, 400 and 320 start at 800.
  if (image_.flags & kStartFitted) return last;
  if (image_.flags & kStartAtFullSize) return 0;
  size_t level = 0;
  while (level < last &&
         std::max(levels_[level].width, levels_[level].height) > kStartingBoxes * box().width())
    ++level;
  return level;
}

void Preview::centreView(int x, int y) {
  view_ = PartAround(x, y, {box().width(), box().height()}, levels_[level_]);
}

Rect Preview::shownPlace() const {
  return Rect::At(CentreX(box()) - view_.width() / 2, CentreY(box()) - view_.height() / 2, view_.width(),
                  view_.height());
}

// When memory is short the part shrinks, down to the view itself.
void Preview::renderAroundView() {
  source_.reset();
  refresh();
  PreviewSize size = style_ == Style::VideoDialog
                         ? levels_[level_]
                         : PreviewSize{kRenderedBoxes * box().width(), kRenderedBoxes * box().height()};
  for (;;) {
    // Contains the whole view, because the size asked for is not below the view's and has the same
    // centre.
    rendered_ = PartAround(CentreX(view_), CentreY(view_), size, levels_[level_]);
    if (Result<OwnedWorld> world =
            NewWorld(pixel_format::kArgb, Rect::OfSize(rendered_.width(), rendered_.height()))) {
      source_ = *std::move(world);
      if (drawTestImage() != Status::Ok) source_.reset();
      return;
    }
    if (rendered_ == view_) return;
    // Takes off a quarter at each failure, but stops at the view: with a box and view 320 wide the
    // widths tried are 960, 720, 540, 405 and 320. If even the last fails, there is no source and
    // draw() leaves the box empty.
    size = {std::max(view_.width(), rendered_.width() * 3 / 4),
            std::max(view_.height(), rendered_.height() * 3 / 4)};
  }
}

Status Preview::drawTestImage() {
  const Rect& part = image_.shownPart;
  const Rect& whole = image_.bounds;
  const auto across = [&](int length) { return Scale(length, levels_[level_].width, part.width()); };
  const auto down = [&](int length) { return Scale(length, levels_[level_].height, part.height()); };
  // Scales the whole image, then shifts it so that the rendered part begins at the world's origin.
  // If the shown part starts at 100 and is 800 wide, the level is 400 wide and the rendered part
  // starts at 50, the image's left edge lands at -50 - 50 = -100.
  const Rect place =
      Rect::At(across(whole.left - part.left) - rendered_.left, down(whole.top - part.top) - rendered_.top,
               across(whole.width()), down(whole.height()));

  EraseWorld(source_);
  const CurrentPort port(source_);
  if (image_.kind == TestImage::Kind::OfPicture) return HostDrawPicture(image_.source, place);
  if (image_.kind == TestImage::Kind::OfPictureFile && !fileImage_)
    return HostDrawPictureFile(image_.file, place);
  const PixelMapRecord& pixels =
      fileImage_ ? PixelMapOf(fileImage_) : RecordOf<PixelMapRecord>(image_.source);
  return HostCopyPixels(pixels, PixelMapOf(source_), whole, place, kCopyMode);
}

// Only the compression is tried again: a codec that has no decoder will not get one.
Status Preview::compress() {
  // Cleared before the attempt, so a failure is not repeated at every drawing; only refresh() sets
  // it again.
  isStale_ = false;
  Result<CompressedImage> image = compress_(source_);
  if (!image && style_ == Style::ImageDialog) nextTry_ = HostGetTickCount() + kRetryTicks;
  KV_TRY(image.status());

  const Rect bounds = PixelMapOf(source_).bounds;
  // Without a world to decompress into, or when decompressing into it fails, the compressed image is kept
  // and drawn straight into the window.
  Result<OwnedWorld> world = NewWorld(pixel_format::kArgb, bounds);
  if (world && Decompress(*image, HostGetOffscreenWorldPixelMap(*world), bounds, kCopyMode) == Status::Ok) {
    result_ = *std::move(world);
  } else {
    compressed_ = *std::move(image);
  }
  return Status::Ok;
}

void Preview::draw() {
  const CurrentPort port(items_.dialog());
  if (style_ == Style::ImageDialog || isDragged_) HostDrawItemFrame(items_.box(item_));
  if (!hasCodecType()) return HostEraseRect(box());
  // Compressing waits until here, so several changes between two drawings cost one compression.
  if (source_ && isStale_) Ignore(compress());
  const Rect window = items_.windowBounds();
  const ClipToBox clip(box(), Rect::OfSize(window.width(), window.height()));
  // In a drag the view can run ahead of what was rendered; only the overlap can be copied.
  const Rect ready = view_.intersect(rendered_);
  // Erases only if the copy will not cover the box: no result yet, a view smaller than the box, or
  // a part of it not rendered.
  if (!result_ || shownPlace() != box() || ready != view_) HostEraseRect(box());
  const PixelMapHandle windowPixels =
      result_ || compressed_ ? HostGetWindowPixelMap(items_.dialog()) : nullptr;
  if (!windowPixels) return;
  // A copy into the window takes the port's colours; black on white leaves the picture as it is.
  const PortColors colors(kBlack, kWhite);
  // Takes a point of the level to the window: with the view starting at 500 and shown at 20, the
  // shift is -480.
  const int intoWindowX = shownPlace().left - view_.left, intoWindowY = shownPlace().top - view_.top;
  if (result_) {
    Ignore(HostCopyPixels(PixelMapOf(result_), RecordOf<PixelMapRecord>(windowPixels),
                          ready.offset(-rendered_.left, -rendered_.top),
                          ready.offset(intoWindowX, intoWindowY), kDitherMode));
  } else {
    // Decompresses all of the rendered part, which may be larger than the box; the clip keeps the
    // rest out of the window.
    Ignore(Decompress(*compressed_, windowPixels, rendered_.offset(intoWindowX, intoWindowY), kDitherMode));
  }
}

void Preview::refresh() {
  result_.reset();
  compressed_.reset();
  isStale_ = true;
  nextTry_.reset();
  items_.redraw(item_);
}

void Preview::observe(const EventRecord& event) {
  if (event.what == EventKind::Update) return;
  // The signed difference stays right when the tick counter wraps around to 0 between the failure
  // and the retry.
  if (nextTry_ && hasCodecType() && static_cast<int32_t>(HostGetTickCount() - *nextTry_) > 0) refresh();
  setCursor(event);
}

void Preview::setCursor(const EventRecord& event) const {
  const bool isOver = hasImage() && levels_.size() > 1 && box().contains(items_.toWindow(event.where));
  const bool isSmallest = level_ + 1 == levels_.size();
  // Follows what click() would do: at the smallest level a plain click does nothing, so the arrow
  // stays.
  if (!isOver || (isSmallest && !(event.modifiers & kOptionKey))) return HostSetStandardCursor(kArrowCursor);
  Cursor cursor = kHand;
  if (event.modifiers & kOptionKey)
    cursor =
        event.modifiers & kShiftKey ? (isSmallest ? kNoZoom : kZoomOut) : (level_ == 0 ? kNoZoom : kZoomIn);
  if (cursors_[cursor]) HostSetCursor(cursors_[cursor]);
}

void Preview::click(const EventRecord& event) {
  if (!hasImage()) return;
  if (event.modifiers & kOptionKey) return zoom(items_.toWindow(event.where), event.modifiers & kShiftKey);
  if (level_ + 1 < levels_.size()) drag(event.where);
}

void Preview::zoom(Point inWindow, bool out) {
  if (out ? level_ + 1 == levels_.size() : level_ == 0) return HostBeep(1);
  const PreviewSize from = levels_[level_];
  level_ = out ? level_ + 1 : level_ - 1;
  // Still uses the old view, so it has to come before centreView(). A click 100 pixels into a view
  // that starts at 200 is point 300, which becomes 600 when the level doubles.
  int x = Scale(inWindow.h - shownPlace().left + view_.left, levels_[level_].width, from.width);
  int y = Scale(inWindow.v - shownPlace().top + view_.top, levels_[level_].height, from.height);
  if (style_ == Style::VideoDialog) {
    // Puts the centre as far from the clicked point as the box's centre is from the pointer. Near
    // an edge of the image centreView() limits this, and the point shifts.
    x += CentreX(box()) - inWindow.h;
    y += CentreY(box()) - inWindow.v;
  }
  HostSetStandardCursor(kBusyCursor);
  centreView(x, y);
  renderAroundView();
}

// What was decompressed serves until the view has left it and the mouse rests.
void Preview::drag(Point onScreen) {
  const bool limitsRedraws = style_ == Style::VideoDialog;
  bool isBehind = false;  // the view has moved since it was last drawn
  uint32_t lastMove = HostGetTickCount();
  // Set back by a full interval, so the first move is drawn without delay.
  uint32_t lastDraw = lastMove - kDragRedrawTicks;
  const auto drawNow = [&](uint32_t now) {
    draw();
    lastDraw = now;
    isBehind = false;
  };
  const auto catchUp = [&](uint32_t now) {
    if (view_.intersect(rendered_) == view_) return;
    HostSetStandardCursor(kBusyCursor);
    renderAroundView();
    drawNow(now);
    if (cursors_[kHand]) HostSetCursor(cursors_[kHand]);
  };

  isDragged_ = true;
  while (HostIsMouseStillDown()) {
    const Point before = onScreen;
    HostGetMouse(&onScreen);
    const uint32_t now = HostGetTickCount();
    if (onScreen != before) {
      // The view goes against the mouse: moving 10 pixels to the right shows what lies 10 to the
      // left.
      centreView(CentreX(view_) + before.h - onScreen.h, CentreY(view_) + before.v - onScreen.v);
      lastMove = now;
      isBehind = true;
    } else if (now - lastMove > kRestTicks) {
      catchUp(now);
    }
    if (isBehind && (!limitsRedraws || now - lastDraw >= kDragRedrawTicks)) drawNow(now);
  }
  // Cleared before the last drawing, as draw() frames the box in the video dialog while this is
  // set.
  isDragged_ = false;
  catchUp(lastMove);
  // Draws a last move that the redraw limit held back, unless catchUp() has just done so.
  if (isBehind) draw();
}

}  // namespace kv
