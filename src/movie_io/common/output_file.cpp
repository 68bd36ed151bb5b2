/*
 * Opens a data handler that can write for a data reference, makes the file through it and writes
 * at a running offset. The file has to be created before the first append, and finish() comes
 * after the last one.
 */
#include "movie_io/common/output_file.h"

namespace kv {

Result<OutputFile> OutputFile::Create(Handle dataRef, FourCC dataRefType, FourCC fileType, FourCC creator) {
  KV_TRY_ASSIGN(OutputFile file, OpenHandler(dataRef, dataRefType));
  KV_TRY(file.create(dataRef, fileType, creator));
  return file;
}

Result<OutputFile> OutputFile::OpenHandler(Handle dataRef, FourCC dataRefType) {
  if (!dataRef || dataRefType == 0) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedComponent handler, OpenDataHandlerFor(dataRef, dataRefType, kDataHandlerWrites));
  return OutputFile(std::move(handler));
}

Status OutputFile::create(Handle dataRef, FourCC fileType, FourCC creator) {
  KV_TRY(DataHandlerSetDataRef(handler_, dataRef));
  KV_TRY(DataHandlerCreateFile(handler_, creator, 0));
  // The file is usable without its type, so a handler that cannot set it does not fail the export.
  if (fileType != 0) Ignore(DataHandlerSetFileType(handler_, fileType));
  return DataHandlerOpenForWrite(handler_);
}

Status OutputFile::append(ByteSpan data) {
  KV_TRY(writeAt(offset_, data));
  // The offset moves only after the write has succeeded, so a failed append leaves it where it
  // was.
  offset_ += data.size();
  return Status::Ok;
}

Status OutputFile::finish() {
  const Status status = DataHandlerCloseForWrite(handler_);
  // BadSelector counts as success; any other failure reaches the caller as the result of the
  // writing.
  return status == Status::BadSelector ? Status::Ok : status;
}

uint32_t GetDataHandlerCapabilities(ComponentInstance handler) {
  // In the order of the bits. The last two requests, 74 and 75, are never made.
  constexpr int16_t kSelectors[] = {DataHandlerUseTemporaryDataRef.selector,
                                    DataHandlerCreateFile.selector,
                                    DataHandlerDeleteFile.selector,
                                    DataHandlerGetTemporaryDataRefCapabilities.selector,
                                    74,
                                    75};
  uint32_t capabilities = 0;
  for (size_t bit = 0; bit < std::size(kSelectors); ++bit) {
    // The index is the bit, so a handler that serves only the first and third requests gives 1 | 4
    // = 5.
    if (CanDo(handler, kSelectors[bit])) capabilities |= 1u << bit;
  }
  return capabilities;
}

}  // namespace kv
