// How a client of the stand-in makes pictures and opens picture files.
#pragma once

#include "host/pictures.h"
#include "standin/controls.h"

namespace kv::standin {

// clang-format off
// A picture without images, which the caller disposes as a handle.
inline constexpr ControlRoutine<0x60, Status(const Rect& frame, PictureHandle*)> StandInNewPicture;
// Each records a copy of an image, to be drawn at `place` in the frame.
inline constexpr ControlRoutine<0x61, Status(PictureHandle, PixelMapHandle, const Rect& place)> StandInAddPictureBits;
inline constexpr ControlRoutine<0x62, Status(PictureHandle, Handle description, Handle data, const Rect& place)> StandInAddPictureImage;
// A picture file is a header of this size and then a picture. The file need not exist to be written.
inline constexpr size_t kPictureFileHeaderSize = 512;
inline constexpr ControlRoutine<0x63, PictureFile(const char* path)> StandInOpenPictureFile;
inline constexpr ControlRoutine<0x64, void(PictureFile)> StandInClosePictureFile;
// clang-format on

}  // namespace kv::standin
