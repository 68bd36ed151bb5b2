// A folder's data reference is an alias, like a file's.
#include "host/data_references.h"

#include <filesystem>

#include "standin/core/services.h"
#include "standin/files/aliases.h"

namespace kv::standin {
namespace {

Status HandOutAlias(const std::filesystem::path& path, Handle* dataRef, FourCC* type) {
  KV_TRY_ASSIGN(OwnedHandle alias, AliasOfPath(path.string()));
  *dataRef = alias.release();
  *type = kAliasDataRef;
  return Status::Ok;
}

Status NewFromFileSpec(const FileSpec& file, uint32_t, Handle* dataRef, FourCC* type) {
  *type = kAliasDataRef;
  return HostNewMinimalAlias(file, dataRef);
}

Status GetFileName(Handle dataRef, FourCC type, FoundationObject* name) {
  KV_TRY_ASSIGN(const std::filesystem::path path, PathOfDataRef(dataRef, type));
  KV_TRY_ASSIGN(OwnedObject made, NewStringObject(path.filename().string()));
  *name = made.release();
  return Status::Ok;
}

Status GetParent(Handle dataRef, FourCC type, uint32_t, Handle* folder, FourCC* folderType) {
  KV_TRY_ASSIGN(const std::filesystem::path path, PathOfDataRef(dataRef, type));
  return HandOutAlias(path.parent_path(), folder, folderType);
}

Status NewForChild(Handle folder, FourCC folderType, FoundationObject name, uint32_t, Handle* dataRef,
                   FourCC* type) {
  KV_TRY_ASSIGN(const std::filesystem::path parent, PathOfDataRef(folder, folderType));
  const std::filesystem::path child = StringIn(name);
  if (child.empty() || child.has_parent_path() || child == "." || child == "..") return Status::BadFileName;
  return HandOutAlias(parent / child, dataRef, type);
}

const Services kServices{
    Serve(HostNewDataRefFromFileSpec, NewFromFileSpec),
    Serve(HostGetDataRefFileName, GetFileName),
    Serve(HostGetParentDataRef, GetParent),
    Serve(HostNewDataRefForChildName, NewForChild),
};

}  // namespace
}  // namespace kv::standin
