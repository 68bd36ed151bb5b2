// The options from which a compression session is made, and the storage in which it keeps what one pass
// learns for the next.
#pragma once

#include <cstdint>

#include "host/foundation.h"
#include "host/pixel_map.h"

namespace kv {

using CompressionOptions = struct CompressionOptionsRecord*;
using MultiPassStorage = struct MultiPassStorageRecord*;

// The options copy what they are given: also the handle of 'cost', and they retain the storage of 'imps'.
inline constexpr FourCC kSessionOptionsClass = "icso"_4cc;

// The Boolean options, under the ids by which they can be read.
inline constexpr FourCC kAllowTemporalOption = "p ok"_4cc;
inline constexpr FourCC kAllowReorderingOption = "b ok"_4cc;
inline constexpr FourCC kAllowFrameTimeChangesOption = "t ok"_4cc;
inline constexpr FourCC kBooleanEBOption = "eb  "_4cc;

inline constexpr int16_t kUserFolders = -32763;
inline constexpr int16_t kLocalFolders = -32765;
inline constexpr FourCC kTemporaryFolder = "temp"_4cc;
inline constexpr size_t kMaxNativePath = 260;

struct FileRef {
  char path[kMaxNativePath] = {};  // the host's own
};

// clang-format off
inline constexpr ImageRoutine<0x110, Status(Allocator, CompressionOptions*)> HostCreateCompressionOptions;
inline constexpr ImageRoutine<0x111, void(CompressionOptions)> HostReleaseCompressionOptions;
inline constexpr ImageRoutine<0x112, Status(CompressionOptions, FourCC propertyClass, FourCC id, size_t size, const void* value)> HostSetCompressionOptionsProperty;
// An option that was never set answers NoSuchProperty. A handle or storage stays the options'.
inline constexpr ImageRoutine<0x113, Status(CompressionOptions, FourCC propertyClass, FourCC id, size_t size, void* value, size_t* sizeUsed)> HostGetCompressionOptionsProperty;
inline constexpr ImageRoutine<0x114, Status(CompressionOptions, bool)> HostSetCompressionOptionsAllowTemporal;
inline constexpr ImageRoutine<0x115, Status(CompressionOptions, bool)> HostSetCompressionOptionsAllowReordering;
inline constexpr ImageRoutine<0x116, Status(CompressionOptions, bool)> HostSetCompressionOptionsAllowFrameTimeChanges;
inline constexpr ImageRoutine<0x117, Status(CompressionOptions, bool)> HostSetCompressionOptionsBooleanEB;

inline constexpr ImageRoutine<0x118, Status(Allocator, const FileRef& folder, MultiPassStorage*)> HostCreateMultiPassStorage;
inline constexpr ImageRoutine<0x119, void(MultiPassStorage)> HostReleaseMultiPassStorage;

inline constexpr HostRoutine<HostGroup::Files, 0x80, Status(int16_t domain, FourCC kind, bool create, int32_t* folder)> HostFindFolder;
inline constexpr HostRoutine<HostGroup::Files, 0x81, Status(int32_t folder, char* path, size_t capacity)> HostGetFolderNativePath;
inline constexpr HostRoutine<HostGroup::Files, 0x82, Status(const char* path, FileRef*)> HostMakeFileRefFromPath;
// clang-format on

using OwnedCompressionOptions = Owned<CompressionOptions, HostReleaseCompressionOptions>;
using OwnedMultiPassStorage = Owned<MultiPassStorage, HostReleaseMultiPassStorage>;

template <class T>
Status SetSessionOption(CompressionOptions options, FourCC id, const T& value) {
  return HostSetCompressionOptionsProperty(options, kSessionOptionsClass, id, sizeof value, &value);
}

template <class T>
Result<T> SessionOption(CompressionOptions options, FourCC id) {
  T value{};
  KV_TRY(HostGetCompressionOptionsProperty(options, kSessionOptionsClass, id, sizeof value, &value, nullptr));
  return value;
}

}  // namespace kv
