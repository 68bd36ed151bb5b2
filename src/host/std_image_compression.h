// The calls of the standard image and video settings components ('scdi'/'imag' and 'vide') that deal with
// images: defaults, the dialog's test image, and compression with the current settings. A null rectangle
// means the whole image.
#pragma once

#include <cstdint>

#include "host/compression_options.h"
#include "host/dialogs.h"
#include "host/foundation.h"
#include "host/image_compression.h"
#include "host/pictures.h"
#include "host/std_compression.h"

namespace kv {

#pragma pack(push, 2)
// For a client that runs the dialog on values of its own instead of the component's settings.
struct CompressionDialogParams {
  uint32_t flags = 0;  // the bits of the preferences
  FourCC codecType = 0;
  Component codec;
  uint32_t spatialQuality = 0;
  uint32_t temporalQuality = 0;
  int16_t depth = 0;
  Fixed frameRate = 0;
  int32_t keyFrameRate = 0;
  uint32_t frameReordering = 0;  // in the low byte
  uint32_t reserved = 0;         // comes back as 0

  bool operator==(const CompressionDialogParams&) const = default;
};

// How an image is to be cropped, sized and bordered. The edge amounts alternate horizontal and vertical.
struct ImageGeometrySettings {
  static constexpr int32_t kPixels = 1;   // the value is a whole number
  static constexpr int32_t kPercent = 2;  // the value is 16.16
  static constexpr size_t kWidth = 4;
  static constexpr size_t kHeight = 5;
  static constexpr size_t kFieldCount = 10;

  // The units of the width and the height are stored in each other's place.
  static constexpr size_t UnitIndex(size_t field) {
    return field == kWidth ? kHeight : field == kHeight ? kWidth : field;
  }

  int32_t units[kFieldCount] = {};
  int32_t values[kFieldCount] = {};  // four edges, the width and the height, four more edges
  RgbColor color;

  bool operator==(const ImageGeometrySettings&) const = default;
};
#pragma pack(pop)
KV_PIN_SIZE(CompressionDialogParams, 38);
KV_PIN_SIZE(ImageGeometrySettings, 86);

// The types of the dialog's extended procedures. The filter answers whether it dealt with the event. The hook
// sees every hit, with the parameter record or else the component instance, and answers the item to act on.
using CompressionDialogFilter = bool (*)(DialogRef, EventRecord*, int16_t* itemHit, RefCon);
using CompressionDialogHook = int16_t (*)(DialogRef, int16_t item, void* paramsOrInstance, RefCon);
inline constexpr int16_t kHookChangedSettings = -1;

// Set with a record, with null for none, or with kDefaultProgress.
inline constexpr Setting<CodecProgress> kProgressSetting{"prog"_4cc};
inline constexpr Setting<ImageSequence> kSequenceSetting{"sequ"_4cc};  // can only be read
inline constexpr Setting<CleanAperture> kCleanApertureSetting{"clap"_4cc};
inline constexpr Setting<PixelAspectRatio> kPixelAspectSetting{"pasp"_4cc};

inline constexpr FourCC kVideoSettingsProperties = "scdv"_4cc;

// Points that stand for the middle of a display.
inline constexpr Point kCenterOnMainDisplay{-1, -1};
inline constexpr Point kCenterOnBestDisplay{-2, -2};

inline constexpr uint16_t kTestImageIgnoredForDefaults = 0x4;  // a flag of a test image
inline constexpr uint32_t kDropIdenticalFrames = 0x1;          // a compress flag

// clang-format off
inline constexpr ComponentCall<1, Status(CompressionDialogParams*, Point where, void (*filterProc)(), void (*hookProc)(), RefCon, const PString31* customButtonName)> StdCompressionRunSettingsDialog;
// The point says where the top left corner goes, and receives where it went.
inline constexpr ComponentCall<2, Status(Rect*, Point* where)> StdCompressionPositionRect;
inline constexpr ComponentCall<3, Status(int16_t dialogId, Point* where)> StdCompressionPositionDialog;
inline constexpr ComponentCall<7, Status(Rect*)> StdCompressionGetBestDeviceRect;
// Codec type 0 empties the list of extra compressors, when there is one.
inline constexpr ComponentCall<8, Status(Component, FourCC codecType, const PString31* name, const PString31* fallbackName, uint32_t formatFlags, uint32_t compressionFlags)> StdCompressionAddExtraCompressor;
inline constexpr ComponentCall<14, Status()> StdCompressionRequestSequenceSettings;
// Percentages refer to the picture or, without one, to 640 by 480. UserCancelled when the user cancels.
inline constexpr ComponentCall<128, Status(ImageGeometrySettings*, PictureHandle)> StdCompressionRunGeometryDialog;

// The image stays the caller's. None removes the test image.
inline constexpr ComponentCall<4, Status(PictureHandle, const Rect*, uint16_t flags)> StdCompressionSetTestImagePicture;
inline constexpr ComponentCall<5, Status(PictureFile, const Rect*, uint16_t flags)> StdCompressionSetTestImagePictureFile;
inline constexpr ComponentCall<6, Status(PixelMapHandle, const Rect*, uint16_t flags)> StdCompressionSetTestImagePixelMap;

inline constexpr ComponentCall<18, Status(PictureHandle, int16_t motion)> StdCompressionDefaultPictureSettings;
inline constexpr ComponentCall<19, Status(PictureFile, int16_t motion)> StdCompressionDefaultPictureFileSettings;
inline constexpr ComponentCall<20, Status(PixelMapHandle, int16_t motion)> StdCompressionDefaultPixelMapSettings;

// The caller owns both handles.
inline constexpr ComponentCall<11, Status(PixelMapHandle, const Rect*, Handle* description, Handle* data)> StdCompressionCompressImage;
inline constexpr ComponentCall<12, Status(PictureHandle source, PictureHandle destination)> StdCompressionCompressPicture;
inline constexpr ComponentCall<13, Status(PictureFile source, PictureFile destination)> StdCompressionCompressPictureFile;

// The description and the data stay the component's, until the sequence ends. A dropped frame has no data.
inline constexpr ComponentCall<15, Status(PixelMapHandle, const Rect*, Handle* description)> StdCompressionCompressSequenceBegin;
inline constexpr ComponentCall<16, Status(PixelMapHandle, const Rect*, Handle* data, int32_t* size, int16_t* notSync)> StdCompressionCompressSequenceFrame;
inline constexpr ComponentCall<17, Status()> StdCompressionCompressSequenceEnd;
// The outputs are filled before the completion procedure runs. While it waits, the client calls idle.
inline constexpr ComponentCall<29, Status(PixelMapHandle, const Rect*, Handle* data, int32_t* size, int16_t* notSync, const CodecCompletion*)> StdCompressionCompressSequenceFrameAsync;
inline constexpr ComponentCall<30, Status()> StdCompressionAsyncIdle;
inline constexpr ComponentCall<24, Status(uint32_t flags)> StdCompressionSetCompressFlags;
inline constexpr ComponentCall<25, Status(uint32_t* flags)> StdCompressionGetCompressFlags;

// The caller owns what these make. Without a rectangle, the world has the size of the test image.
inline constexpr ComponentCall<23, Status(OffscreenWorld*, const Rect*, uint32_t flags)> StdCompressionNewOffscreenWorld;
inline constexpr ComponentCall<31, Status(CompressionOptions*)> StdCompressionCopySessionOptions;
inline constexpr ComponentCall<32, Status(FoundationObject* summary)> StdCompressionCopySettingsSummary;
// clang-format on

}  // namespace kv
