// Pictures: recorded drawing, in a handle or a file. Past the frame in its head, only the host reads one.
#pragma once

#include <cstdint>

#include "base/byte_reader.h"
#include "base/geometry.h"
#include "host/image_codec.h"

namespace kv {

using PictureHandle = Handle;
using PictureFile = int16_t;  // an open file; 0 is none

// The codec type of a frame that is a picture.
inline constexpr FourCC kPictureCodecType = "pxgr"_4cc;

// Set in the row bytes of a pixel map, and clear in those of a bit map, whose record is only the first
// fields.
inline constexpr uint16_t kIsPixelMap = 0x8000;

// Receive the images that a picture would draw. A compressed image has no pixels: its map only serves for
// HostGetCompressedPixelMapInfo.
struct DrawingProcs {
  void (*bits)(const PixelMapRecord& image, RefCon);
  void (*compressedImage)(const PixelMapRecord& image, RefCon);
  RefCon refCon;
};

// clang-format off
// Draws into the current port, scaled so that the picture's frame fills the rectangle.
inline constexpr GraphicsRoutine<0xA0, Status(PictureHandle, const Rect&)> HostDrawPicture;
// Moves and scales the rectangle as `from` would have to be to become `to`. An empty `from` changes nothing.
inline constexpr GraphicsRoutine<0xC0, void(Rect*, const Rect& from, const Rect& to)> HostMapRect;
// A port in which nothing is drawn: the procedures run instead.
inline constexpr GraphicsRoutine<0xA1, Status(const DrawingProcs&, GraphicsPort*)> HostOpenGraphicsPort;
inline constexpr GraphicsRoutine<0xA2, void(GraphicsPort)> HostCloseGraphicsPort;
// Between these two, drawing goes into a new picture, which the caller disposes as a handle. Null on failure.
inline constexpr GraphicsRoutine<0xAE, PictureHandle(const Rect& frame)> HostOpenPicture;
inline constexpr GraphicsRoutine<0xAF, void()> HostClosePicture;

inline constexpr ImageRoutine<0x100, Status(PictureFile, Rect* frame)> HostGetPictureFileFrame;
inline constexpr ImageRoutine<0x101, Status(PictureFile, const Rect&)> HostDrawPictureFile;
// The description stays the host's, and lasts as long as the drawing procedure runs.
inline constexpr ImageRoutine<0x102, Status(const PixelMapRecord&, Handle* description)> HostGetCompressedPixelMapInfo;
// Compresses each image; one that is compressed already only when `again`. Source and destination may be one.
inline constexpr ImageRoutine<0x103, Status(PictureHandle source, PictureHandle destination, int16_t depth, Handle colorTable, uint32_t quality, bool dither, bool again, const CodecProgress*, FourCC codecType, ComponentInstance codec)> HostCompressPicture;
inline constexpr ImageRoutine<0x104, Status(PictureFile source, PictureFile destination, int16_t depth, Handle colorTable, uint32_t quality, bool dither, bool again, const CodecProgress*, FourCC codecType, ComponentInstance codec)> HostCompressPictureFile;
// clang-format on

// A rectangle as pictures and resources store it. All zeros when the reader runs out.
inline Rect ReadBigRect(ByteReader& reader) {
  const Rect rect{reader.big<int16_t>(), reader.big<int16_t>(), reader.big<int16_t>(), reader.big<int16_t>()};
  return reader.ok() ? rect : Rect{};
}

// Empty for a picture whose data is gone.
inline Rect PictureFrame(PictureHandle picture) {
  ByteReader reader(BytesOf(picture));
  reader.skip(sizeof(uint16_t));
  return ReadBigRect(reader);
}

inline Result<Rect> PictureFileFrame(PictureFile file) {
  Rect frame;
  KV_TRY(HostGetPictureFileFrame(file, &frame));
  return frame;
}

}  // namespace kv
