/*
 * Sets the preview image by one path for three kinds of source. Each setter fills in a candidate
 * with its kind and its handle or file, and passes Replace a way to measure it; Replace installs
 * the candidate only once its bounds are known and not empty.
 */
#include "settings/image/test_image.h"

namespace kv {
namespace {

template <class Measure>
Status Replace(TestImage& image, TestImage next, const Rect* part, Measure measure) {
  // Cleared first but marked as changed, so that a dialog also notices the loss of an image.
  image = {.changed = true};
  // Checked before measuring, which would otherwise read through a null handle.
  if ((!next.source && !next.file) || (part && part->empty())) return Status::Ok;
  KV_TRY_ASSIGN(next.bounds, Result<Rect>(measure()));
  if (next.bounds.empty()) return Status::Failed;
  next.shownPart = part ? *part : next.bounds;
  next.changed = true;
  image = next;
  return Status::Ok;
}

}  // namespace

Status TestImage::setPicture(PictureHandle picture, const Rect* part, uint16_t testFlags) {
  return Replace(*this, {.kind = Kind::OfPicture, .source = picture, .flags = testFlags}, part,
                 [&] { return PictureFrame(picture); });
}

Status TestImage::setPictureFile(PictureFile pictureFile, const Rect* part, uint16_t testFlags) {
  return Replace(*this, {.kind = Kind::OfPictureFile, .file = pictureFile, .flags = testFlags}, part,
                 [&] { return PictureFileFrame(pictureFile); });
}

Status TestImage::setPixelMap(PixelMapHandle pixelMap, const Rect* part, uint16_t testFlags) {
  return Replace(*this, {.kind = Kind::OfPixelMap, .source = pixelMap, .flags = testFlags}, part,
                 [&] { return RecordOf<PixelMapRecord>(pixelMap).bounds; });
}

}  // namespace kv
