#include "movie_io/common/output_file.h"

namespace kv {

Result<OutputFile> OutputFile::Create(Handle dataRef, FourCC dataRefType, FourCC fileType, FourCC creator) {
  if (!dataRef || dataRefType == 0) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedComponent handler, OpenDataHandler(dataRef, dataRefType, kDataHandlerWrites));
  KV_TRY(DataHandlerCreateFile(handler, creator, 0));
  if (fileType != 0) Ignore(DataHandlerSetFileType(handler, fileType));
  KV_TRY(DataHandlerOpenForWrite(handler));
  return OutputFile(std::move(handler));
}

Status OutputFile::append(ByteSpan data) {
  KV_TRY(writeAt(offset_, data));
  offset_ += data.size();
  return Status::Ok;
}

Status OutputFile::finish() {
  const Status status = DataHandlerCloseForWrite(handler_);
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
    if (CanDo(handler, kSelectors[bit])) capabilities |= 1u << bit;
  }
  return capabilities;
}

}  // namespace kv
