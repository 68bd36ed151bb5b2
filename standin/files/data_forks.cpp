// Files that are read and written without a data handler. A file's type is told by its name, so none is kept.
#include <algorithm>

#include "host/data_fork.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/files/aliases.h"
#include "standin/files/disk_file.h"

namespace kv {

struct DataForkRecord {
  Status write(const uint8_t* data, size_t size) {
    if (standin::ShouldFail(standin::Fallible::Write)) return Status::DiskFull;
    KV_TRY(file->write(position, {data, size}));
    position += size;
    return Status::Ok;
  }

  Status read(uint8_t* data, size_t* size) {
    const size_t wanted = *size;
    const uint64_t left = file->size() - std::min(position, file->size());
    const auto count = static_cast<size_t>(std::min<uint64_t>(wanted, left));
    *size = 0;
    KV_TRY(file->read(position, {data, count}));
    position += count;
    *size = count;
    return count < wanted ? Status::EndOfData : Status::Ok;
  }

  // A device has no length to set.
  Status setLength(size_t size) {
    if (access == standin::DiskFile::Access::Read) return Status::PermissionDenied;
    KV_TRY(file->flush());
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) std::filesystem::resize_file(path, size, error);
    if (error) return Status::IoError;
    KV_TRY_ASSIGN(file, standin::DiskFile::Open(path, access));
    return Status::Ok;
  }

  std::string path;
  standin::DiskFile::Access access;
  std::unique_ptr<standin::DiskFile> file;
  uint64_t position = 0;
  standin::Counted counted{"open file"};
};

namespace standin {
namespace {

Status CheckExists(const FileSpec& file) {
  std::error_code error;
  return std::filesystem::exists(PathOfFile(file), error) ? Status::Ok : Status::FileNotFound;
}

Status GetInfo(const FileSpec& file, FileInfo* info) {
  *info = {};
  return CheckExists(file);
}

Status OpenFork(const FileSpec& file, FilePermission permission, DataFork* fork) {
  *fork = nullptr;
  const auto access = permission == FilePermission::Read ? DiskFile::Access::Read : DiskFile::Access::Update;
  KV_TRY_ASSIGN(auto opened, DiskFile::Open(PathOfFile(file), access));
  *fork = new DataForkRecord{PathOfFile(file), access, std::move(opened)};
  return Status::Ok;
}

Status CloseFork(DataFork fork) {
  const std::unique_ptr<DataForkRecord> record(fork);
  return record ? record->file->flush() : Status::BadParameter;
}

const Services kServices{
    Serve(HostGetFileInfo, GetInfo),
    Serve(HostSetFileInfo, [](const FileSpec& file, const FileInfo&) { return CheckExists(file); }),
    Serve(HostOpenFileDataFork, OpenFork),
    Serve(HostReadFile, CallMethod<&DataForkRecord::read>),
    Serve(HostWriteFile, CallMethod<&DataForkRecord::write>),
    Serve(HostSetFileLength, CallMethod<&DataForkRecord::setLength>),
    Serve(HostCloseFile, CloseFork),
};

}  // namespace
}  // namespace standin
}  // namespace kv
