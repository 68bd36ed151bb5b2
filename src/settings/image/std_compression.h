// The standard image compression component ('scdi'/'imag'): its instance record, and the routines that its
// files share. Only get-info and set-info, and the making of defaults, touch the settings list; everything
// else asks `target`, so that a component layered on this one sees every access.
#pragma once

#include <cstdint>
#include <memory>

#include "host/std_image_compression.h"
#include "settings/image/compressor_list.h"
#include "settings/image/frame_sequence.h"
#include "settings/image/test_image.h"
#include "settings/records/settings_list.h"

namespace kv {

class ImageControls;  // the dialog's, which only the component's entry makes and ends

inline constexpr int32_t kStdCompressionVersion = 0x30019;
// What every call to the host's compression is passed until a client sets others.
inline constexpr uint16_t kCompressionFlagsAtOpen = 0x44;

struct StdCompressionGlobals {
  // The record as the host takes it: null for none.
  const CodecProgress* progressForHost() const {
    return usesDefaultProgress ? kDefaultProgress : progress ? &progress : nullptr;
  }

  ComponentInstance self;
  ComponentInstance target;  // self, until another instance targets this one
  FourCC targetSubtype = 0;

  CompressionSettingsList settingsList;
  bool settingsChanged = false;  // since the dialog last looked
  bool motionMode = false;       // the settings are those of a sequence
  uint32_t preferences = kPreferBestDepth | kPreferMovableDialog;
  uint16_t compressionFlags = kCompressionFlagsAtOpen;  // of every call to the host's compression
  uint32_t compressFlags = 0;
  OwnedHandle colorTable;
  CodecProgress progress;
  bool usesDefaultProgress = false;

  // For the dialog.
  TestImage testImage;
  OwnedHandle codecTypeList;
  CompressorList extraCompressors;
  ExtendedProcs extendedProcs;
  Point dialogPosition = kCenterOnBestDisplay;
  SheetRecord sheetRecord{};
  // A dialog on a parameter record offers these only after one on the settings, or a panel, has.
  bool dataRateOffered = false;
  bool codecOptionsOffered = false;

  // For the panel.
  ComponentInstance videoChannel;
  bool settingsFromChannel = false;
  std::unique_ptr<ImageControls> panel;  // while it is installed

  // Last, so that a pending frame finishes while the rest still stands.
  std::unique_ptr<FrameSequence> sequence;
};

// settings_info.cpp
Status GetImageInfo(StdCompressionGlobals&, FourCC type, void* value);
Status SetImageInfo(StdCompressionGlobals&, FourCC type, const void* value);
// Whether 'sptl' is absent or, for motion, 'tprl' is.
bool LacksSettings(ComponentInstance instance, bool motion);

// default_settings.cpp
struct SourceTraits {
  FourCC codecType = 0;  // of a source that is compressed already
  int16_t depth = 32;
  bool gray = false;
};
Status MakeDefaultSettings(StdCompressionGlobals&, const SourceTraits& source, bool motion);
Status DefaultPictureSettings(StdCompressionGlobals&, PictureHandle, int16_t motion);
Status DefaultPictureFileSettings(StdCompressionGlobals&, PictureFile, int16_t motion);
Status DefaultPixelMapSettings(StdCompressionGlobals&, PixelMapHandle, int16_t motion);

// still_compression.cpp
Status CompressImage(StdCompressionGlobals&, PixelMapHandle, const Rect*, Handle* description, Handle* data);
Status CompressPicture(StdCompressionGlobals&, PictureHandle source, PictureHandle destination);
Status CompressPictureFile(StdCompressionGlobals&, PictureFile source, PictureFile destination);

// sequence_compression.cpp
Status BeginSequence(StdCompressionGlobals&, PixelMapHandle, const Rect*, Handle* description);
Status CompressFrame(StdCompressionGlobals&, PixelMapHandle, const Rect*, Handle* data, int32_t* size,
                     int16_t* notSync);
Status CompressFrameAsync(StdCompressionGlobals&, PixelMapHandle, const Rect*, Handle* data, int32_t* size,
                          int16_t* notSync, const CodecCompletion*);
Status RunDeferredWork(StdCompressionGlobals&);
Status EndSequence(StdCompressionGlobals&);

// settings_text.cpp, settings_atoms.cpp, session_options.cpp
Status GetImageSettingsText(StdCompressionGlobals&, Handle* text);
Status GetImageSettingsAtoms(StdCompressionGlobals&, AtomContainer*);
Status SetImageSettingsFromAtoms(StdCompressionGlobals&, AtomContainer);
Status CopyImageSessionOptions(StdCompressionGlobals&, CompressionOptions*);

// placement.cpp
Status PositionRect(Rect*, Point* where);
Status PositionDialog(int16_t dialogId, Point* where);
// Centred across, with a third of the free height above it.
Rect CentreRectInRect(const Rect& rect, const Rect& frame);

}  // namespace kv
