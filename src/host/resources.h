// Resources: typed, numbered blocks in a resource file. Each component has a file of its own, so that ids
// may repeat between components. Open files form a chain per thread, searched from the current one down.
#pragma once

#include <cstdint>

#include "base/four_cc.h"
#include "base/pstring.h"
#include "host/component_call.h"
#include "host/memory.h"

namespace kv {

using ResourceFile = int16_t;  // 0 is none

template <uint16_t Index, class Signature>
using ResourceRoutine = HostRoutine<HostGroup::Resources, Index, Signature>;

// clang-format off
inline constexpr ResourceRoutine<0x01, ResourceFile()> HostGetCurrentResourceFile;
inline constexpr ResourceRoutine<0x02, void(ResourceFile)> HostSetCurrentResourceFile;
inline constexpr ResourceRoutine<0x03, void(ResourceFile)> HostCloseResourceFile;
inline constexpr ResourceRoutine<0x04, Status()> HostGetResourceError;
// The handle belongs to its file until it is detached. Indices count from 1, in the current file.
inline constexpr ResourceRoutine<0x05, Handle(FourCC type, int16_t id)> HostGetResource;
inline constexpr ResourceRoutine<0x06, Handle(FourCC type, int16_t id)> HostGetResourceFromCurrentFile;
inline constexpr ResourceRoutine<0x07, Handle(FourCC type, int16_t index)> HostGetIndexedResource;
inline constexpr ResourceRoutine<0x08, int16_t(FourCC type)> HostCountResources;
inline constexpr ResourceRoutine<0x09, void(Handle)> HostDetachResource;
inline constexpr ResourceRoutine<0x0A, void(Handle)> HostReleaseResource;
// String `index`, from 1, of a 'STR#' resource; empty when there is none.
inline constexpr ResourceRoutine<0x0B, void(PString* text, int16_t listId, int16_t index)> HostGetIndexedString;
// The current file takes the handle over, unless HostGetResourceError says otherwise.
inline constexpr ResourceRoutine<0x20, void(Handle, FourCC type, int16_t id, const PString& name)> HostAddResource;
inline constexpr ResourceRoutine<0x21, void(ResourceFile)> HostUpdateResourceFile;

// The opened file becomes the current one.
inline constexpr ComponentServiceRoutine<0x10, Status(ComponentInstance, ResourceFile*)> HostOpenComponentResourceFileWithError;
inline constexpr ComponentServiceRoutine<0x11, Status(ResourceFile)> HostCloseComponentResourceFile;
// These need no open file. The caller owns the handle.
inline constexpr ComponentServiceRoutine<0x12, Status(ComponentInstance, FourCC type, int16_t id, Handle*)> HostGetComponentResource;
inline constexpr ComponentServiceRoutine<0x13, Status(ComponentInstance, FourCC type, int16_t publicId, Handle*)> HostGetComponentPublicResource;
inline constexpr ComponentServiceRoutine<0x14, int32_t(ResourceFile, int16_t everywhere)> HostRegisterComponentResourceFile;
inline constexpr ComponentServiceRoutine<0x15, Status(ComponentInstance, PString* text, int16_t listId, int16_t index)> HostGetComponentIndexedString;
// clang-format on

// Makes the file that is current now current again when it ends.
class SavedResourceFile {
 public:
  SavedResourceFile() : saved_(HostGetCurrentResourceFile()) {}
  SavedResourceFile(const SavedResourceFile&) = delete;
  SavedResourceFile& operator=(const SavedResourceFile&) = delete;
  ~SavedResourceFile() { HostSetCurrentResourceFile(saved_); }

 private:
  ResourceFile saved_;
};

// Keeps a component's resource file open and current while it lives, if status() is Ok.
class ComponentResources {
 public:
  explicit ComponentResources(ComponentInstance component)
      : status_(HostOpenComponentResourceFileWithError(component, file_.out())) {}

  Status status() const { return status_; }

 private:
  SavedResourceFile saved_;
  Owned<ResourceFile, HostCloseComponentResourceFile> file_;
  Status status_;
};

Result<OwnedHandle> LoadComponentResource(ComponentInstance component, FourCC type, int16_t id);
Result<PString> LoadComponentString(ComponentInstance component, int16_t listId, int16_t index);

}  // namespace kv
