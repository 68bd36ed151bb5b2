/*
 * Plays a picture into a graphics port whose two callbacks note the properties of images and draw
 * nothing. ScanDrawing opens the port and passes one Scan as the callbacks' refCon, so both update
 * the same running result. ScanCompressedImage hands an image without compressed info on to
 * ScanBits. Once the drawing ends, a kept color table that equals a standard one is dropped. The
 * ScanPicture overloads differ only in where the frame comes from and which host call draws.
 */
#include "settings/image/picture_scan.h"

#include <algorithm>

namespace kv {
namespace {

struct Scan {
  // A callback cannot return an error, so a failed copy waits in status until ScanDrawing reads
  // it.
  void keepTable(Handle colorTable) {
    Result<OwnedHandle> copy = DuplicateHandle(colorTable);
    if (copy) {
      deepest.colorTable = *std::move(copy);
    } else {
      status = copy.status();
    }
  }

  DeepestImage deepest;
  Status status = Status::Ok;
};

void ScanBits(const PixelMapRecord& image, RefCon refCon) {
  Scan& scan = *static_cast<Scan*>(refCon);
  DeepestImage& deepest = scan.deepest;
  // Without the pixel map flag the record is an old one-bit bitmap, which has no pixelSize to
  // read.
  if (!(image.rowBytes & kIsPixelMap)) {
    deepest.depth = std::max<int16_t>(deepest.depth, 1);
    return;
  }
  // A plain image of equal depth changes nothing, while ScanCompressedImage lets one replace the
  // result, so that its codec type is recorded.
  if (image.pixelSize <= deepest.depth) return;

  const bool isIndexed = image.pixelSize <= 8;
  // After a 4-bit color image, an 8-bit gray ramp still leaves gray false, because depth is
  // already 4 and gray was false.
  const bool isGrayRamp =
      isIndexed && StandardTableId(image.colorTable) == image.pixelSize + kGrayDepthOffset;
  // A picture is gray only while every deepest image so far was.
  deepest.gray = isGrayRamp && (deepest.depth == 0 || deepest.gray);
  deepest.depth = image.pixelSize;
  scan.keepTable(isIndexed && !isGrayRamp ? image.colorTable : nullptr);
}

void ScanCompressedImage(const PixelMapRecord& image, RefCon refCon) {
  Handle descriptionHandle = nullptr;
  if (HostGetCompressedPixelMapInfo(image, &descriptionHandle) != Status::Ok) return ScanBits(image, refCon);

  Scan& scan = *static_cast<Scan*>(refCon);
  DeepestImage& deepest = scan.deepest;
  const ImageFormatDescription description = ImageDescriptionOf(descriptionHandle);
  const auto depth = static_cast<int16_t>(BitsOfDepth(description.depth));
  if (depth < deepest.depth) return;

  deepest.gray = IsGrayDepth(description.depth) && (deepest.depth == 0 || deepest.gray);
  deepest.depth = depth;
  deepest.codecType = description.codecType;
  // An id of 0 means that the description carries its own table.
  if (description.colorTableId == 0) {
    const Status status = HostGetImageDescriptionColorTable(descriptionHandle, deepest.colorTable.out());
    if (status != Status::Ok) scan.status = status;
  }
}

// Compares the rgb parts alone; tables of different lengths are unequal.
Result<bool> EqualsStandardTable(Handle colorTable, int16_t depth) {
  const OwnedColorTable standard(HostGetStandardColorTable(depth));
  if (!standard) return Status::OutOfMemory;
  return std::ranges::equal(ColorsOf(colorTable), ColorsOf(standard), {}, &ColorSpec::rgb, &ColorSpec::rgb);
}

Status DropStandardTable(DeepestImage& image) {
  if (!image.colorTable) return Status::Ok;
  KV_TRY_ASSIGN(const bool isColors, EqualsStandardTable(image.colorTable, 8));
  KV_TRY_ASSIGN(const bool isGrays, EqualsStandardTable(image.colorTable, 8 + kGrayDepthOffset));
  if (isColors || isGrays) image.colorTable.reset();
  if (isGrays) image.gray = true;
  return Status::Ok;
}

template <class Draw>
Result<DeepestImage> ScanDrawing(Draw draw) {
  Scan scan;
  Owned<GraphicsPort, HostCloseGraphicsPort> port;
  KV_TRY(HostOpenGraphicsPort({ScanBits, ScanCompressedImage, &scan}, port.out()));
  const CurrentPort current(port);
  // A damaged picture still has the images before the damage.
  if (const Status status = draw(); status == Status::OutOfMemory) return status;
  KV_TRY(scan.status);
  KV_TRY(DropStandardTable(scan.deepest));
  return std::move(scan.deepest);
}

}  // namespace

Result<DeepestImage> ScanPicture(PictureHandle picture) {
  return ScanDrawing([&] { return HostDrawPicture(picture, PictureFrame(picture)); });
}

Result<DeepestImage> ScanPicture(PictureFile file) {
  KV_TRY_ASSIGN(const Rect frame, PictureFileFrame(file));
  return ScanDrawing([&] { return HostDrawPictureFile(file, frame); });
}

int StandardTableId(Handle colorTable) {
  const auto* head = CheckedRecordOf<ColorTableHead>(colorTable);
  // The unsigned cast keeps the result from going negative: a seed of 0x12348008 gives 0x8008.
  return head ? static_cast<uint16_t>(head->seed) : 0;
}

}  // namespace kv
