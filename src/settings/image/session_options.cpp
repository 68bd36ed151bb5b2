// The image settings as the options of a compression session.
#include "settings/image/std_compression.h"

namespace kv {
namespace {

Status AddMultiPassStorage(CompressionOptions options) {
  int32_t folder = 0;
  if (HostFindFolder(kUserFolders, kTemporaryFolder, true, &folder) != Status::Ok) {
    KV_TRY(HostFindFolder(kLocalFolders, kTemporaryFolder, true, &folder));
  }
  char path[kMaxNativePath];
  KV_TRY(HostGetFolderNativePath(folder, path, sizeof path));
  FileRef folderRef;
  KV_TRY(HostMakeFileRefFromPath(path, &folderRef));
  OwnedMultiPassStorage storage;
  KV_TRY(HostCreateMultiPassStorage(nullptr, folderRef, storage.out()));
  return SetSessionOption(options, "imps"_4cc, storage.get());
}

Status AddCodecOptions(ComponentInstance settings, CompressionOptions options) {
  const SpatialSettings spatial = SettingOr(settings, kSpatialSetting);
  if (const Component codec = ChosenCompressor(settings, spatial)) {
    KV_TRY(SetSessionOption(options, kImageCompressorType, codec));
  }
  KV_TRY_ASSIGN(const OwnedHandle codecSettings, CodecSettingsOf(settings));
  if (codecSettings) KV_TRY(SetSessionOption(options, "cost"_4cc, codecSettings.get()));
  KV_TRY(SetSessionOption(options, "deep"_4cc, int32_t{spatial.depth}));
  return SetSessionOption(options, "qual"_4cc, spatial.spatialQuality);
}

Status AddMotionOptions(ComponentInstance settings, CompressionOptions options) {
  const TemporalSettings temporal = SettingOr(settings, kTemporalSetting);
  if (temporal.temporalQuality != 0) {
    KV_TRY(HostSetCompressionOptionsAllowTemporal(options, true));
    KV_TRY(SetSessionOption(options, "kyfr"_4cc, temporal.keyFrameRate));
  }
  if (temporal.frameRate != 0) KV_TRY(SetSessionOption(options, "fran"_4cc, temporal.frameRate));
  if (const uint32_t rate = SettingOr(settings, kPartialSyncRateSetting)) {
    KV_TRY(SetSessionOption(options, kPartialSyncRateSetting, rate));
  }
  if (SettingOr(settings, kFrameReorderingSetting))
    KV_TRY(HostSetCompressionOptionsAllowReordering(options, true));
  if (SettingOr(settings, kMultiPassSetting).enabled) KV_TRY(AddMultiPassStorage(options));
  return SetSessionOption(options, kEndsSetting, SettingOr(settings, kEndsSetting));
}

Status AddRateOptions(ComponentInstance settings, CompressionOptions options) {
  KV_TRY(SetSessionOption(options, "aver"_4cc, SettingOr(settings, kDataRateSetting).bytesPerSecond));
  const HardDataRateLimits hard = SettingOr(settings, kHardLimitsSetting);
  if (hard.count > hard.limits.size()) return Status::BadParameter;
  if (hard.count == 0) return Status::Ok;
  return HostSetCompressionOptionsProperty(options, kSessionOptionsClass, kHardLimitsSetting,
                                           hard.count * sizeof hard.limits[0], hard.limits.data());
}

}  // namespace

Status CopyImageSessionOptions(StdCompressionGlobals& globals, CompressionOptions* result) {
  if (!result || !(globals.preferences & kPreferSessionOptions)) return Status::BadParameter;
  OwnedCompressionOptions options;
  KV_TRY(HostCreateCompressionOptions(DefaultAllocator(), options.out()));
  KV_TRY(AddCodecOptions(globals.target, options));
  KV_TRY(AddMotionOptions(globals.target, options));
  KV_TRY(AddRateOptions(globals.target, options));
  if (globals.compressFlags & kDropIdenticalFrames) {
    KV_TRY(HostSetCompressionOptionsAllowFrameTimeChanges(options, true));
  }
  KV_TRY(HostSetCompressionOptionsBooleanEB(options, true));
  *result = options.release();
  return Status::Ok;
}

}  // namespace kv
