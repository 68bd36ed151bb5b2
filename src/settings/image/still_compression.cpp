// Compression of one image, or of the images of a picture.
#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

using Globals = StdCompressionGlobals;

constexpr uint16_t kCompressAgain = 0x10;  // a compression flag: also the images that are compressed already

// What one compression call needs, read from the target in one go. The colour table stays the
// property of the globals; it is null when they have none or when it holds too many colours for
// the depth.
struct StillSettings {
  SpatialSettings spatial;
  ConfiguredCodec codec;
  Handle colorTable = nullptr;
};

Result<StillSettings> ReadStillSettings(const Globals& globals) {
  StillSettings settings;
  KV_TRY_ASSIGN(settings.spatial, GetSetting(globals.target, kSpatialSetting));
  KV_TRY_ASSIGN(settings.codec, ConfiguredCodec::From(globals.target, settings.spatial.codec));
  // Masking with 31 turns a depth above 32 into its bits: 40 gives 8, so up to 256 colours pass. A
  // depth of 32 gives 0 and so a limit of one colour, which drops any larger table. A depth of 0
  // sets no limit and keeps the table.
  const int bits = settings.spatial.depth & 31;
  const bool hasTooManyColors = globals.colorTable && settings.spatial.depth != 0 &&
                                ColorsOf(globals.colorTable).size() > size_t{1} << bits;
  if (!hasTooManyColors) settings.colorTable = globals.colorTable;
  return settings;
}

// Without settings, the user is asked for some that serve this one call.
template <class Source, class MakeDefaults, class SetTestImage>
Result<StillSettings> EnsureImageSettings(Globals& globals, Source source, MakeDefaults makeDefaults,
                                          SetTestImage setTestImage) {
  // Settings that are there already are used without a dialog, and are left in place afterwards.
  if (!LacksSettings(globals.target, false)) return ReadStillSettings(globals);

  // Set before the defaults are made, so that a failure halfway, a cancelled dialog and a normal
  // return all drop the temporary settings. The result is read before this runs.
  const ScopeExit forget([&] { Ignore(SetImageSettingsState(globals.target, nullptr)); });
  KV_TRY(makeDefaults(globals, source, 0));
  Ignore((globals.testImage.*setTestImage)(source, nullptr, 0));
  const Status answer = StdCompressionRequestSettings(globals.self);
  // Drops the client's source whatever its kind, since a null source clears the test image. It
  // must not be kept beyond this call.
  Ignore(globals.testImage.setPixelMap(nullptr, nullptr, 0));
  // Where no dialog can be shown, the defaults serve.
  if (answer == Status::DialogCancelled) return answer;
  // Read again from the target, because the user may have changed the defaults in the dialog.
  return ReadStillSettings(globals);
}

template <class Source, class HostCompress>
Status CompressImagesOf(const Globals& globals, const StillSettings& settings, HostCompress compress,
                        Source source, Source destination) {
  const SpatialSettings& spatial = settings.spatial;
  // With the flags as they are at open, 0x44, the bit 0x10 is clear and this argument is false.
  return compress(source, destination, spatial.depth, settings.colorTable, spatial.spatialQuality, false,
                  (globals.compressionFlags & kCompressAgain) != 0, globals.progressForHost(),
                  spatial.codecType, settings.codec.get());
}

}  // namespace

Status CompressImage(Globals& globals, PixelMapHandle pixelMap, const Rect* part, Handle* descriptionOut,
                     Handle* dataOut) {
  // Both outputs are checked before either is written, and are then cleared, so that every later
  // failure leaves them null.
  if (!descriptionOut || !dataOut) return Status::BadParameter;
  *descriptionOut = *dataOut = nullptr;
  if (!pixelMap) return Status::BadParameter;
  KV_TRY_ASSIGN(const StillSettings settings,
                EnsureImageSettings(globals, pixelMap, DefaultPixelMapSettings, &TestImage::setPixelMap));

  const SpatialSettings& spatial = settings.spatial;
  const Rect rect = part ? *part : RecordOf<PixelMapRecord>(pixelMap).bounds;
  KV_TRY_ASSIGN(OwnedHandle data, NewFrameBuffer(pixelMap, rect, spatial, settings.codec.get()));
  KV_TRY_ASSIGN(OwnedHandle description, NewHandle(sizeof(ImageFormatDescription)));
  {
    // The host is given the bare address of the data, which must not move meanwhile. The inner
    // block ends the lock before the handle is resized.
    const HandleLock lock(data);
    KV_TRY(HostCompressImage(pixelMap, &rect, spatial.depth, spatial.spatialQuality, spatial.codecType,
                             settings.codec.get(), settings.colorTable, globals.compressionFlags, 0, nullptr,
                             globals.progressForHost(), description, *data.get()));
  }
  // Cuts the buffer to the length that the host wrote into the description. Until both handles are
  // released to the caller, an early return frees them.
  KV_TRY(HostMemSetHandleSize(data, ImageDescriptionOf(description).dataSize));
  *descriptionOut = description.release();
  *dataOut = data.release();
  return Status::Ok;
}

Status CompressPicture(Globals& globals, PictureHandle source, PictureHandle destination) {
  KV_TRY_ASSIGN(const StillSettings settings,
                EnsureImageSettings(globals, source, DefaultPictureSettings, &TestImage::setPicture));
  return CompressImagesOf(globals, settings, HostCompressPicture, source, destination);
}

Status CompressPictureFile(Globals& globals, PictureFile source, PictureFile destination) {
  KV_TRY_ASSIGN(const StillSettings settings,
                EnsureImageSettings(globals, source, DefaultPictureFileSettings, &TestImage::setPictureFile));
  return CompressImagesOf(globals, settings, HostCompressPictureFile, source, destination);
}

}  // namespace kv
