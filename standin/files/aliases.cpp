#include "standin/files/aliases.h"

#include <algorithm>
#include <filesystem>

#include "standin/core/services.h"

namespace kv::standin {
namespace {

Status FillFileSpec(const std::string& path, FileSpec* file) {
  if (path.empty() || path.size() >= sizeof file->path) return Status::BadFileName;
  *file = {};
  std::ranges::copy(path, file->path);
  return Status::Ok;
}

Status MakeFileSpec(const char* path, FileSpec* file) {
  std::error_code error;
  return FillFileSpec(std::filesystem::absolute(path, error).string(), file);
}

Status NewAliasOfFile(const FileSpec& file, Alias* alias) {
  *alias = nullptr;
  const std::string path = PathOfFile(file);
  if (path.empty()) return Status::BadFileName;
  KV_TRY_ASSIGN(OwnedHandle made, AliasOfPath(path));
  *alias = made.release();
  return Status::Ok;
}

Status ResolveAlias(Alias alias, FileSpec* file) {
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(alias));
  return FillFileSpec(path, file);
}

Status GetTargetName(Alias alias, PString* name) {
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(alias));
  *name = PString(std::filesystem::path(path).filename().string());
  return Status::Ok;
}

Status DeleteDataRefFile(Handle dataRef, FourCC type) {
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(dataRef, type));
  return DeleteDiskFile(path);
}

const Services kServices{
    Serve(HostMakeFileSpec, MakeFileSpec),
    Serve(HostNewMinimalAlias, NewAliasOfFile),
    Serve(HostResolveAlias, ResolveAlias),
    Serve(HostGetAliasTargetName, GetTargetName),
    // Paths are whole, so an alias finds its file without the one it is relative to.
    Serve(HostNewAlias,
          [](const FileSpec*, const FileSpec& file, Alias* alias) { return NewAliasOfFile(file, alias); }),
    Serve(HostNewAliasDataRef,
          [](const FileSpec& file, Alias* alias, bool) { return NewAliasOfFile(file, alias); }),
    Serve(HostDeleteDataRefFile, DeleteDataRefFile),
};

}  // namespace

std::string PathOfFile(const FileSpec& file) {
  return {file.path, std::ranges::find(file.path, '\0')};
}

Result<OwnedHandle> AliasOfPath(const std::string& path) {
  return NewHandleFrom({reinterpret_cast<const uint8_t*>(path.data()), path.size()});
}

Result<std::string> PathOfDataRef(Handle dataRef, FourCC type) {
  const ByteSpan path = BytesOf(dataRef);
  if (type != kAliasDataRef || path.empty() || std::ranges::count(path, 0) != 0) return Status::BadParameter;
  return std::string(path.begin(), path.end());
}

// An export may be sent to a device, which its clean-up must not remove.
Status DeleteDiskFile(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return Status::FileNotFound;
  return std::filesystem::remove(path, error) ? Status::Ok : Status::PermissionDenied;
}

}  // namespace kv::standin
