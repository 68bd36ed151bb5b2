#include "standin/files/disk_file.h"

#include <algorithm>
#include <cerrno>

namespace kv::standin {
namespace {

constexpr size_t kBufferSize = 64 * 1024;

std::ios::openmode OpenMode(DiskFile::Access access) {
  std::ios::openmode mode = std::ios::binary | std::ios::in;
  if (access != DiskFile::Access::Read) mode |= std::ios::out;
  if (access == DiskFile::Access::Replace) mode |= std::ios::trunc;
  return mode;
}

}  // namespace

Status StatusOfErrno() {
  switch (errno) {
    case ENOENT:
    case ENOTDIR:
      return Status::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return Status::PermissionDenied;
    case EISDIR:
    case ENAMETOOLONG:
      return Status::BadFileName;
    case ENOSPC:
    case EFBIG:
      return Status::DiskFull;
    default:
      return Status::IoError;
  }
}

Result<std::unique_ptr<DiskFile>> DiskFile::Open(const std::filesystem::path& path, Access access) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return Status::BadFileName;

  auto file = std::make_unique<DiskFile>();
  file->buffer_.resize(kBufferSize);
  file->stream_.pubsetbuf(file->buffer_.data(), kBufferSize);
  if (!file->stream_.open(path, OpenMode(access))) return StatusOfErrno();
  const std::streamoff size = file->stream_.pubseekoff(0, std::ios::end);
  if (size < 0) return Status::IoError;
  file->size_ = static_cast<uint64_t>(size);
  file->writable_ = access != Access::Read;
  return file;
}

Status DiskFile::read(uint64_t offset, MutableByteSpan buffer) {
  if (offset > size_ || buffer.size() > size_ - offset) return Status::EndOfData;
  if (buffer.empty()) return Status::Ok;
  if (!moveTo({offset, false})) return StatusOfErrno();
  const auto count = static_cast<std::streamsize>(buffer.size());
  try {
    if (stream_.sgetn(reinterpret_cast<char*>(buffer.data()), count) != count) return Status::EndOfData;
  } catch (const std::ios::failure&) {
    return Status::IoError;
  }
  cursor_ = {offset + buffer.size(), false};
  return Status::Ok;
}

Status DiskFile::write(uint64_t offset, ByteSpan data) {
  if (!writable_) return Status::PermissionDenied;
  if (offset > uint64_t{INT64_MAX} - data.size()) return Status::OffsetTooLarge;
  if (data.empty()) return Status::Ok;
  const auto count = static_cast<std::streamsize>(data.size());
  if (!moveTo({offset, true}) || stream_.sputn(reinterpret_cast<const char*>(data.data()), count) != count) {
    return StatusOfErrno();
  }
  cursor_ = {offset + data.size(), true};
  size_ = std::max(size_, cursor_->offset);
  return Status::Ok;
}

Status DiskFile::flush() {
  return stream_.pubsync() == 0 ? Status::Ok : StatusOfErrno();
}

// The position stays unknown until the transfer that follows has succeeded.
bool DiskFile::moveTo(Cursor cursor) {
  if (std::exchange(cursor_, std::nullopt) == cursor) return true;
  return std::streamoff{stream_.pubseekpos(static_cast<std::streamoff>(cursor.offset))} >= 0;
}

}  // namespace kv::standin
