// The image settings as the options of a compression session.
#include "settings/image/codec_lookup.h"
#include "settings/image/std_compression.h"

namespace kv {
namespace {

// Gives the session a place for what it keeps between passes. The user's temporary folder is tried
// first, and only a failure of the local one as well is reported.
Status AddMultiPassStorage(CompressionOptions options) {
  int32_t folder = 0;
  if (HostFindFolder(kUserFolders, kTemporaryFolder, true, &folder) != Status::Ok) {
    KV_TRY(HostFindFolder(kLocalFolders, kTemporaryFolder, true, &folder));
  }
  // The folder is found as a number but the storage wants a FileRef, so the path serves as the
  // bridge between them.
  char path[kMaxNativePath];
  KV_TRY(HostGetFolderNativePath(folder, path, sizeof path));
  FileRef folderRef;
  KV_TRY(HostMakeFileRefFromPath(path, &folderRef));
  OwnedMultiPassStorage storage;
  KV_TRY(HostCreateMultiPassStorage(nullptr, folderRef, storage.out()));
  // The local owner lets go of the storage on return, so this relies on the options holding a
  // reference of their own.
  return SetSessionOption(options, "imps"_4cc, storage.get());
}

// What the session may do with the frames.
Status AddPermissions(const StdCompressionGlobals& globals, CompressionOptions options) {
  // A permission whose setting is off is not set to false but left as the new options have it.
  const ComponentInstance settings = globals.target;
  if (SettingOr(settings, kMultiPassSetting).enabled) KV_TRY(AddMultiPassStorage(options));
  // A temporal quality of 0 means that no frame builds on another; AddRateOptions leaves out the
  // key frame rate in the same case.
  if (SettingOr(settings, kTemporalSetting).temporalQuality != 0) {
    KV_TRY(HostSetCompressionOptionsAllowTemporal(options, true));
  }
  if (const uint32_t rate = SettingOr(settings, kPartialSyncRateSetting)) {
    KV_TRY(SetSessionOption(options, kPartialSyncRateSetting, rate));
  }
  if (SettingOr(settings, kFrameReorderingSetting)) {
    KV_TRY(HostSetCompressionOptionsAllowReordering(options, true));
  }
  // Dropping a frame makes its predecessor last longer, so the session must be free to change
  // frame times.
  if (globals.compressFlags & kDropIdenticalFrames) {
    KV_TRY(HostSetCompressionOptionsAllowFrameTimeChanges(options, true));
  }
  // Depends on no setting, unlike the permissions above.
  return HostSetCompressionOptionsBooleanEB(options, true);
}

Status AddImageOptions(ComponentInstance settings, const SpatialSettings& spatial,
                       CompressionOptions options) {
  KV_TRY_ASSIGN(const OwnedHandle codecSettings, CodecSettingsOf(settings));
  // Empty settings mean the defaults, and a compressor may refuse them.
  if (!BytesOf(codecSettings).empty()) KV_TRY(SetSessionOption(options, "cost"_4cc, codecSettings.get()));
  // The depth goes out as 32 bits, and the braces admit only a conversion that cannot lose any.
  KV_TRY(SetSessionOption(options, "deep"_4cc, int32_t{spatial.depth}));
  return SetSessionOption(options, "qual"_4cc, spatial.spatialQuality);
}

Status AddHardLimits(const HardDataRateLimits& hard, CompressionOptions options) {
  // The count comes from a stored record, so it is held against the array before it sizes the read
  // below.
  if (hard.count > hard.limits.size()) return Status::BadParameter;
  if (hard.count == 0) return Status::Ok;
  // Only the entries in use are passed: with a count of 1, the size is that of a single limit.
  return HostSetCompressionOptionsProperty(options, kSessionOptionsClass, kHardLimitsSetting,
                                           hard.count * sizeof hard.limits[0], hard.limits.data());
}

// A zero frame rate is left out, but a zero data rate is still written.
Status AddRateOptions(ComponentInstance settings, CompressionOptions options) {
  const TemporalSettings temporal = SettingOr(settings, kTemporalSetting);
  if (temporal.temporalQuality != 0) KV_TRY(SetSessionOption(options, "kyfr"_4cc, temporal.keyFrameRate));
  KV_TRY(SetSessionOption(options, "aver"_4cc, SettingOr(settings, kDataRateSetting).bytesPerSecond));
  KV_TRY(AddHardLimits(SettingOr(settings, kHardLimitsSetting), options));
  if (temporal.frameRate != 0) KV_TRY(SetSessionOption(options, "fran"_4cc, temporal.frameRate));
  return SetSessionOption(options, kEndsSetting, SettingOr(settings, kEndsSetting));
}

// The one that the settings name, else the first of their type: of their maker when it makes one. None
// without a type, since the session would then take any compressor at all.
Component SessionCompressor(ComponentInstance settings, const SpatialSettings& spatial) {
  // Covers two cases with one value: the codec that is named, or the empty component when there is
  // no type either.
  if (spatial.codec || spatial.codecType == 0) return spatial.codec;
  const Component ofMaker =
      FindCompressorOfMaker(spatial.codecType, SettingOr(settings, kCodecManufacturerSetting));
  return ofMaker ? ofMaker : HostFindNextComponent({}, {kImageCompressorType, spatial.codecType});
}

}  // namespace

// Refused unless the client has set the preference for session options. The options stay owned
// here until every step has succeeded, so a failure frees them and leaves the result untouched.
Status CopyImageSessionOptions(StdCompressionGlobals& globals, CompressionOptions* result) {
  if (!result || !(globals.preferences & kPreferSessionOptions)) return Status::BadParameter;
  OwnedCompressionOptions options;
  KV_TRY(HostCreateCompressionOptions(DefaultAllocator(), options.out()));
  const SpatialSettings spatial = SettingOr(globals.target, kSpatialSetting);
  if (const Component codec = SessionCompressor(globals.target, spatial)) {
    KV_TRY(SetSessionOption(options, kImageCompressorType, codec));
  }
  KV_TRY(AddPermissions(globals, options));
  KV_TRY(AddImageOptions(globals.target, spatial, options));
  KV_TRY(AddRateOptions(globals.target, options));
  *result = options.release();
  return Status::Ok;
}

}  // namespace kv
