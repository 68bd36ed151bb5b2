// Compression options: a dictionary of values, which the stand-in keeps without judging them.
#include "host/compression_options.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "host/properties.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"

namespace kv {

// Starts with the creator's reference. Options that hold the storage add their own, and
// ReleaseStorage deletes the record with the last one. The count is a plain int, so calls on one
// storage must not overlap.
struct MultiPassStorageRecord {
  standin::Counted counted{"multi-pass storage"};
  int references = 1;
};

// `values` holds the bytes of each option as they are handed back. For the two options that are
// references those bytes are just pointers, and the owning members below keep their targets alive.
struct CompressionOptionsRecord {
  standin::Counted counted{"compression options"};
  std::map<FourCC, std::vector<uint8_t>> values;
  OwnedHandle codecSettings;
  OwnedMultiPassStorage storage;
};

namespace standin {
namespace {

constexpr int32_t kTemporaryFolderId = 1;

template <class Record>
Status Create(Record** made) {
  // Lets a test make the allocation fail. `made` is then left unwritten.
  if (ShouldFail(Fallible::Allocation)) return Status::OutOfMemory;
  *made = new Record;
  return Status::Ok;
}

Status Keep(CompressionOptions options, FourCC id, size_t size, const void* value) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  // Copies the bytes, so the caller's buffer may go away. Setting an option again replaces its
  // value, even by one of another size.
  options->values[id].assign(bytes, bytes + size);
  return Status::Ok;
}

Status SetOption(CompressionOptions options, FourCC propertyClass, FourCC id, size_t size,
                 const void* value) {
  if (propertyClass != kSessionOptionsClass) return Status::NoSuchProperty;
  const bool isReference = id == "cost"_4cc || id == "imps"_4cc;
  // Has to come before the value is read as a pointer, which would otherwise run past a shorter
  // buffer.
  if (isReference && size != sizeof(void*)) return Status::PropertySizeMismatch;
  if (id == "cost"_4cc) {
    KV_TRY_ASSIGN(options->codecSettings, DuplicateHandle(PropertyValue<Handle>(value)));
    // Keeps the duplicate and not the caller's handle, so that GetOption returns one that lives as
    // long as these options.
    const Handle copy = options->codecSettings;
    return Keep(options, id, size, &copy);
  }
  if (id == "imps"_4cc) {
    const auto storage = PropertyValue<MultiPassStorage>(value);
    // Counted before the old storage is let go, so that setting the same storage again cannot
    // bring its count to zero. Null adds no reference and clears the one held.
    if (storage) ++storage->references;
    options->storage.reset(storage);
  }
  return Keep(options, id, size, value);
}

Status GetOption(CompressionOptions options, FourCC propertyClass, FourCC id, size_t size, void* value,
                 size_t* sizeUsed) {
  const auto found = options->values.find(id);
  // An unknown class and an option never set get the same answer, and `found` is not used before
  // this test.
  if (propertyClass != kSessionOptionsClass || found == options->values.end()) return Status::NoSuchProperty;
  if (size < found->second.size()) return Status::PropertySizeMismatch;
  // References go out as borrowed pointers: no handle is duplicated here and no count raised.
  std::ranges::copy(found->second, static_cast<uint8_t*>(value));
  if (sizeUsed) *sizeUsed = found->second.size();
  return Status::Ok;
}

// The option is a template argument, so each instance has the plain signature that Serve needs for
// its flag. The value is kept as a bool, in sizeof(bool) bytes.
template <FourCC Id>
Status SetFlag(CompressionOptions options, bool value) {
  return Keep(options, Id, sizeof value, &value);
}

Status CreateStorage(Allocator, const FileRef& folder, MultiPassStorage* storage) {
  std::error_code error;
  // The overload with an error code does not throw, so a missing or unreadable folder ends as
  // FileNotFound. Nothing is written to the folder.
  return std::filesystem::is_directory(folder.path, error) ? Create(storage) : Status::FileNotFound;
}

void ReleaseStorage(MultiPassStorage storage) {
  if (--storage->references == 0) delete storage;
}

Status FindFolder(int16_t, FourCC kind, bool, int32_t* folder) {
  *folder = kTemporaryFolderId;
  // Just the temporary folder is known. The id is written in either case, so callers must go by
  // the status.
  return kind == kTemporaryFolder ? Status::Ok : Status::FileNotFound;
}

Status CopyPath(const std::string& path, char* buffer, size_t capacity) {
  // Equal sizes fail too, as the closing zero needs a place: a buffer of 256 takes a path of at
  // most 255 bytes. On failure the buffer is untouched.
  if (path.size() >= capacity) return Status::BadFileName;
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return Status::Ok;
}

Status GetFolderPath(int32_t folder, char* path, size_t capacity) {
  std::error_code error;
  const std::string temporary = std::filesystem::temp_directory_path(error).string();
  // Accepts the id that FindFolder gives out, and no other.
  return folder != kTemporaryFolderId || error ? Status::FileNotFound : CopyPath(temporary, path, capacity);
}

// Ties each host function to its counterpart here. Options have no count, so releasing them
// deletes the record at once, and its owning members give up the handle and the storage.
const Services kServices{
    Serve(HostCreateCompressionOptions,
          [](Allocator, CompressionOptions* options) { return Create(options); }),
    Serve(HostReleaseCompressionOptions, [](CompressionOptions options) { delete options; }),
    Serve(HostSetCompressionOptionsProperty, SetOption),
    Serve(HostGetCompressionOptionsProperty, GetOption),
    Serve(HostSetCompressionOptionsAllowTemporal, SetFlag<kAllowTemporalOption>),
    Serve(HostSetCompressionOptionsAllowReordering, SetFlag<kAllowReorderingOption>),
    Serve(HostSetCompressionOptionsAllowFrameTimeChanges, SetFlag<kAllowFrameTimeChangesOption>),
    Serve(HostSetCompressionOptionsBooleanEB, SetFlag<kBooleanEBOption>),
    Serve(HostCreateMultiPassStorage, CreateStorage),
    Serve(HostReleaseMultiPassStorage, ReleaseStorage),
    Serve(HostFindFolder, FindFolder),
    Serve(HostGetFolderNativePath, GetFolderPath),
    Serve(HostMakeFileRefFromPath,
          [](const char* path, FileRef* file) { return CopyPath(path, file->path, sizeof file->path); }),
};

}  // namespace
}  // namespace standin
}  // namespace kv
