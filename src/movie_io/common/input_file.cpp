#include "movie_io/common/input_file.h"

namespace kv {

Result<InputFile> InputFile::Open(Handle dataRef, FourCC dataRefType, SizeQuery query) {
  KV_TRY_ASSIGN(OwnedComponent handler, OpenDataHandler(dataRef, dataRefType, kDataHandlerReads));
  Ignore(DataHandlerSelector273(handler, 1, 30, 600, 0, INT32_MAX));
  return OpenForRead(std::move(handler), query);
}

Result<InputFile> InputFile::OpenForImport(Handle dataRef, FourCC dataRefType, Movie movie, SizeQuery query) {
  OwnedComponent handler;
  KV_TRY(HostOpenDataHandlerForDataRef(dataRef, dataRefType, nullptr, 0,
                                       movie ? HostGetMovieTimeBase(movie) : nullptr, kDataHandlerReads,
                                       handler.out()));
  return OpenForRead(std::move(handler), query);
}

Result<InputFile> InputFile::OpenForRead(OwnedComponent handler, SizeQuery query) {
  KV_TRY(DataHandlerOpenForRead(handler));
  uint64_t size = 0;
  if (query == SizeQuery::Short) {
    uint32_t shortSize = 0;
    KV_TRY(DataHandlerGetFileSize(handler, &shortSize));
    size = shortSize;
  } else {
    KV_TRY_ASSIGN(size, DataFileSize(handler));
  }
  return InputFile(std::move(handler), size);
}

Result<std::vector<uint8_t>> InputFile::read(uint64_t offset, size_t count) const {
  if (!holds(offset, count)) return Status::EndOfData;  // before a count from the file is allocated
  std::vector<uint8_t> bytes(count);
  KV_TRY(readInto(offset, bytes));
  return bytes;
}

Status InputFile::readInto(uint64_t offset, MutableByteSpan buffer) const {
  if (!holds(offset, buffer.size())) return Status::EndOfData;
  return buffer.empty() ? Status::Ok : ReadDataAtOffset(handler_, offset, buffer);
}

}  // namespace kv
