// The standard video settings component ('scdi'/'vide'). A standard image component, its delegate, keeps the
// records; this one adds video defaults, the size and shape of the output frame, and properties for them.
#pragma once

#include <cstdint>

#include "host/std_image_compression.h"
#include "settings/image/test_image.h"

namespace kv {

struct StdVideoGlobals {
  ComponentInstance self;
  OwnedComponent delegate;
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  FourCC defaultScalingMode = 0;
  TestImage testImage;  // only ever a picture
};

// Makes the video defaults unless there are settings for a sequence.
Status EnsureVideoSettings(StdVideoGlobals&);

// The routine of selector 14, around the dialog, which answers UserCancelled when it is cancelled.
template <Status (*RunDialog)(StdVideoGlobals&, Point where)>
Status StdVideoRequestSequenceSettings(StdVideoGlobals& globals) {
  Status status = EnsureVideoSettings(globals);
  if (status == Status::Ok) status = RunDialog(globals, kCenterOnMainDisplay);
  return status == Status::UserCancelled ? Status::DialogCancelled : status;
}

// dialogs/video_dialog.cpp
Status RunVideoSettingsDialog(StdVideoGlobals&, Point where);

// video_properties.cpp
Status StdVideoGetPropertyInfo(FourCC propertyClass, FourCC id, FourCC* valueType, uint32_t* size,
                               uint32_t* flags);
Status StdVideoGetProperty(StdVideoGlobals&, FourCC propertyClass, FourCC id, uint32_t size, void* value,
                           uint32_t* sizeUsed);
Status StdVideoSetProperty(StdVideoGlobals&, FourCC propertyClass, FourCC id, uint32_t size,
                           const void* value);

}  // namespace kv
