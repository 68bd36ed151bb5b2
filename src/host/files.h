// Files, the aliases that name them, and data references.
#pragma once

#include <cstdint>

#include "base/four_cc.h"
#include "base/pstring.h"
#include "host/atom_containers.h"
#include "host/memory.h"
#include "host/resources.h"

namespace kv {

// Only the host looks inside a FileSpec or an alias.
struct FileSpec {
  char path[1024] = {};
};

using Alias = Handle;

// A data reference is a handle together with a type that says how to read it.
inline constexpr FourCC kAliasDataRef = "alis"_4cc;

enum class FilePermission : uint8_t { Read = 1, ReadWrite = 3 };

template <uint16_t Index, class Signature>
using FileRoutine = HostRoutine<HostGroup::Files, Index, Signature>;
template <uint16_t Index, class Signature>
using AliasRoutine = HostRoutine<HostGroup::Aliases, Index, Signature>;

// clang-format off
// The file need not exist.
inline constexpr FileRoutine<0x01, Status(const char* path, FileSpec*)> HostMakeFileSpec;

// The caller owns the alias, and disposes it as a handle.
inline constexpr AliasRoutine<0x01, Status(const FileSpec&, Alias*)> HostNewMinimalAlias;
inline constexpr AliasRoutine<0x02, Status(Alias, FileSpec*)> HostResolveAlias;
inline constexpr AliasRoutine<0x03, Status(Alias, PString* name)> HostGetAliasTargetName;
// A full alias; with a file to be relative to, it also finds the target from there. That may be null.
inline constexpr AliasRoutine<0x04, Status(const FileSpec* relativeTo, const FileSpec&, Alias*)> HostNewAlias;

inline constexpr MovieRoutine<0x010, Status(const FileSpec&, Alias*, bool minimal)> HostNewAliasDataRef;
inline constexpr MovieRoutine<0x011, Status(Handle dataRef, FourCC type)> HostDeleteDataRefFile;
// Opens the file's resource part and makes it the current resource file.
inline constexpr MovieRoutine<0x012, Status(Alias, FilePermission, ResourceFile*)> HostOpenMovieFile;
inline constexpr MovieRoutine<0x013, Status(ResourceFile)> HostCloseMovieFile;
// clang-format on

inline Result<OwnedHandle> NewAlias(const FileSpec& file) {
  OwnedHandle alias;
  KV_TRY(HostNewMinimalAlias(file, alias.out()));
  return alias;
}

// Keeps a file's resource part open and current while it lives, if status() is Ok.
class FileResources {
 public:
  FileResources(Alias file, FilePermission permission)
      : status_(HostOpenMovieFile(file, permission, file_.out())) {}

  Status status() const { return status_; }

 private:
  SavedResourceFile saved_;
  Owned<ResourceFile, HostCloseMovieFile> file_;
  Status status_;
};

}  // namespace kv
