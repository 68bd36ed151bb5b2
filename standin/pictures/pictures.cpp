// Recording, drawing and compressing the images of pictures.
#include "host/image_compression.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/graphics/port.h"
#include "standin/pictures/picture_contents.h"
#include "standin/pictures/picture_controls.h"

namespace kv::standin {
namespace {

// A port that carries a client's drawing procedures in place of pixels. `Draw` recognises it by a
// `dynamic_cast` on the current port, so `GraphicsPortRecord` has to stay polymorphic.
struct ProcedurePort : GraphicsPortRecord {
  explicit ProcedurePort(const DrawingProcs& given) : procs(given) {}

  Counted counted{"graphics port"};
  // A copy, so the caller's structure need not outlive `OpenPort`; what `refCon` refers to remains
  // the caller's concern.
  DrawingProcs procs;
};

// Marks a map whose base address is the description of a compressed image.
constexpr PixelFormat kCompressedMap = "cmpr"_4cc;

// The settings that `CompressPixels` passes on to the codec. `AddBits` sets the codec type alone
// and leaves the rest zero or null.
struct Compression {
  FourCC codecType;
  ComponentInstance codec;
  int16_t depth;
  uint32_t quality;
  Handle colorTable;
  const CodecProgress* progress;
};

// Asks for the largest size the result can have, compresses into a buffer of that size and keeps
// the description that the codec filled in.
Result<PictureImage> CompressPixels(PixelMapHandle pixels, const Rect& place, const Compression& how) {
  int32_t size = 0;
  KV_TRY(HostGetMaxCompressedSize(pixels, nullptr, how.depth, how.quality, how.codecType, how.codec, &size));
  PictureImage image{
      .place = place, .isCompressed = true, .data = std::vector<uint8_t>(static_cast<size_t>(size))};
  KV_TRY_ASSIGN(const OwnedHandle description, NewHandle(sizeof(ImageFormatDescription)));
  KV_TRY(HostCompressImage(pixels, nullptr, how.depth, how.quality, how.codecType, how.codec, how.colorTable,
                           0, 0, nullptr, how.progress, description, image.data.data()));
  // The buffer was sized for the worst case, so it is cut to the size the description reports;
  // otherwise the picture would store unused bytes after the image.
  image.data.resize(ImageDescriptionOf(description).dataSize);
  const ByteSpan bytes = BytesOf(description);
  image.description.assign(bytes.begin(), bytes.end());
  return image;
}

// Makes a world to suit the description and decompresses into it. Images recorded as bits come
// through here too, because `AddBits` keeps the raw codec's description with them.
Result<OwnedWorld> Decode(const PictureImage& image) {
  KV_TRY_ASSIGN(const OwnedHandle description, NewHandleFrom(image.description));
  OwnedWorld world;
  KV_TRY(HostCreateOffscreenWorldForDescription(world.out(), description, 0));
  KV_TRY(HostDecompressImage(image.data.data(), static_cast<int32_t>(image.data.size()), description,
                             HostGetOffscreenWorldPixelMap(world), nullptr, kCopyMode));
  return world;
}

// Parses the picture and writes it back with one more image, so each call costs time in proportion
// to the whole picture. A picture that does not parse is left as it was.
Status Append(PictureHandle picture, PictureImage image) {
  KV_TRY_ASSIGN(PictureContents contents, PictureContents::Parse(BytesOf(picture)));
  contents.images.push_back(std::move(image));
  return SetHandleContents(picture, contents.bytes());
}

Status NewPicture(const Rect& frame, PictureHandle* picture) {
  const std::vector<uint8_t> bytes = PictureContents{frame}.bytes();
  return HostMemCopyBytesToNewHandle(bytes.data(), picture, bytes.size());
}

Status AddBits(PictureHandle picture, PixelMapHandle pixels, const Rect& place) {
  KV_TRY_ASSIGN(PictureImage image, CompressPixels(pixels, place, {.codecType = kRawImageType}));
  // `CompressPixels` marks its result as compressed. Cleared here, the flag sends the image to the
  // `bits` procedure in `Report` and lets `CompressImages` compress it without `again`.
  image.isCompressed = false;
  return Append(picture, std::move(image));
}

// Copies the bytes of both handles without decoding them, so the caller still owns the handles.
Status AddImage(PictureHandle picture, Handle descriptionHandle, Handle dataHandle, const Rect& place) {
  const ByteSpan description = BytesOf(descriptionHandle);
  const ByteSpan data = BytesOf(dataHandle);
  return Append(picture, {place, true, {description.begin(), description.end()}, {data.begin(), data.end()}});
}

// Gives one image to a client's procedures. A compressed image goes out undecoded, in a map whose
// base address is really the description handle; `GetCompressedInfo` turns it back. That handle
// belongs to this call, so a procedure must copy what it wants to keep.
Status Report(const PictureImage& image, const DrawingProcs& procs) {
  if (image.isCompressed) {
    KV_TRY_ASSIGN(const OwnedHandle description, NewHandleFrom(image.description));
    procs.compressedImage(
        {.baseAddress = reinterpret_cast<uint8_t*>(description.get()), .pixelFormat = kCompressedMap},
        procs.refCon);
    return Status::Ok;
  }
  KV_TRY_ASSIGN(const OwnedWorld world, Decode(image));
  PixelMapRecord map = PixelMapOf(world);
  // The flag in `rowBytes` tells a pixel map from a 1-bit bitmap, so it is set for deeper images
  // and cleared for 1-bit ones. Only the local copy of the map changes.
  map.rowBytes = map.pixelSize > 1 ? map.rowBytes | kIsPixelMap : map.rowBytes & ~kIsPixelMap;
  procs.bits(map, procs.refCon);
  return Status::Ok;
}

// Maps each edge from one rectangle to the other: with `from` 0 to 100 and `to` 50 to 250, 25
// becomes 50 + 25 * 200 / 100 = 100. The product is 64-bit so that large coordinates don't
// overflow. `from` must have a width and a height, as both are divisors.
Rect MapRect(const Rect& rect, const Rect& from, const Rect& to) {
  const auto x = [&](int h) {
    return to.left + DivideRounded(int64_t{h - from.left} * to.width(), from.width());
  };
  const auto y = [&](int v) {
    return to.top + DivideRounded(int64_t{v - from.top} * to.height(), from.height());
  };
  // The size is the difference of the mapped edges, not a scaled size, so neighbours still touch
  // after rounding. Going from width 3 to 10, edges 0, 1, 2, 3 become 0, 3, 7, 10, whereas scaling
  // three widths of 1 would cover only 9.
  return Rect::At(x(rect.left), y(rect.top), x(rect.right) - x(rect.left), y(rect.bottom) - y(rect.top));
}

// Takes a `Result` so that a failed parse or file read is returned from one place. A port that has
// neither procedures nor a pixel map draws nothing and still gives `Ok`.
Status Draw(Result<PictureContents> contents, const Rect& where) {
  KV_TRY(contents.status());
  for (const PictureImage& image : contents->images) {
    if (const auto* port = dynamic_cast<const ProcedurePort*>(&ThePort())) {
      KV_TRY(Report(image, port->procs));
    } else if (const PixelMapHandle destination = HostGetOffscreenWorldPixelMap(&ThePort())) {
      KV_TRY_ASSIGN(const OwnedWorld world, Decode(image));
      const PixelMapRecord& source = PixelMapOf(world);
      // `place` is in the coordinates of the picture's frame, so the mapping from frame to `where`
      // both moves and scales the image.
      KV_TRY(HostCopyPixels(source, RecordOf<PixelMapRecord>(destination), source.bounds,
                            MapRect(image.place, contents->frame, where), kCopyMode));
    }
  }
  return Status::Ok;
}

// Recompresses from decoded pixels and keeps each image's place. Images already compressed pass
// through unchanged unless `again` is set, and the first failure abandons the whole result.
Result<PictureContents> CompressImages(Result<PictureContents> contents, bool again, const Compression& how) {
  KV_TRY(contents.status());
  for (PictureImage& image : contents->images) {
    if (image.isCompressed && !again) continue;
    KV_TRY_ASSIGN(const OwnedWorld world, Decode(image));
    KV_TRY_ASSIGN(image, CompressPixels(HostGetOffscreenWorldPixelMap(world), image.place, how));
  }
  return contents;
}

// The new contents are complete before the destination is written, so source and destination may
// be the same handle, and a failed compression leaves the destination alone. The unnamed flag is
// ignored.
Status CompressPicture(PictureHandle source, PictureHandle destination, int16_t depth, Handle colorTable,
                       uint32_t quality, bool, bool again, const CodecProgress* progress, FourCC codecType,
                       ComponentInstance codec) {
  if (!source || !destination) return Status::BadParameter;
  KV_TRY_ASSIGN(const PictureContents contents,
                CompressImages(PictureContents::Parse(BytesOf(source)), again,
                               {codecType, codec, depth, quality, colorTable, progress}));
  return SetHandleContents(destination, contents.bytes());
}

// Like `CompressPicture`, writes nothing to the destination until every image has been compressed.
Status CompressFile(PictureFile source, PictureFile destination, int16_t depth, Handle colorTable,
                    uint32_t quality, bool, bool again, const CodecProgress* progress, FourCC codecType,
                    ComponentInstance codec) {
  KV_TRY_ASSIGN(const PictureContents contents,
                CompressImages(ReadPictureFile(source), again,
                               {codecType, codec, depth, quality, colorTable, progress}));
  return WritePictureFile(destination, contents);
}

Status GetFileFrame(PictureFile file, Rect* frame) {
  KV_TRY_ASSIGN(const PictureContents contents, ReadPictureFile(file));
  *frame = contents.frame;
  return Status::Ok;
}

// The counterpart of `Report`: only a map it marked holds a handle in its base address, so other
// formats are refused. The caller borrows the handle and must not dispose it.
Status GetCompressedInfo(const PixelMapRecord& map, Handle* description) {
  if (map.pixelFormat != kCompressedMap) return Status::BadParameter;
  *description = reinterpret_cast<Handle>(map.baseAddress);
  return Status::Ok;
}

Status OpenPort(const DrawingProcs& procs, GraphicsPort* port) {
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  *port = new ProcedurePort(procs);
  return Status::Ok;
}

const Services kServices{
    Serve(HostMapRect,
          [](Rect* rect, const Rect& from, const Rect& to) {
            // An empty `from` would make `MapRect` divide by zero, so the rectangle then stays as
            // it is.
            if (!from.empty()) *rect = MapRect(*rect, from, to);
          }),
    Serve(StandInNewPicture, NewPicture),
    Serve(StandInAddPictureBits, AddBits),
    Serve(StandInAddPictureImage, AddImage),
    Serve(HostDrawPicture,
          [](PictureHandle picture, const Rect& where) {
            return Draw(PictureContents::Parse(BytesOf(picture)), where);
          }),
    Serve(HostDrawPictureFile,
          [](PictureFile file, const Rect& where) { return Draw(ReadPictureFile(file), where); }),
    Serve(HostGetPictureFileFrame, GetFileFrame),
    Serve(HostGetCompressedPixelMapInfo, GetCompressedInfo),
    Serve(HostCompressPicture, CompressPicture),
    Serve(HostCompressPictureFile, CompressFile),
    Serve(HostOpenGraphicsPort, OpenPort),
    Serve(HostCloseGraphicsPort, [](GraphicsPort port) { delete port; }),
};

}  // namespace
}  // namespace kv::standin
