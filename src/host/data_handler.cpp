#include "host/data_handler.h"

namespace kv {

Result<OwnedComponent> OpenDataHandler(Handle dataRef, FourCC type, uint32_t abilities) {
  KV_TRY_ASSIGN(OwnedComponent handler, OpenDataHandlerFor(dataRef, type, abilities));
  KV_TRY(DataHandlerSetDataRef(handler, dataRef));
  return handler;
}

Result<OwnedComponent> OpenDataHandlerFor(Handle dataRef, FourCC type, uint32_t abilities) {
  const Component component = HostGetDataHandlerForDataRef(dataRef, type, abilities);
  if (!component) return Status::ComponentNotFound;
  return OpenComponent(component);
}

Status WriteDataAtOffset(ComponentInstance handler, uint64_t offset, ByteSpan data) {
  const auto size = static_cast<uint32_t>(data.size());
  const Status status = DataHandlerWrite64(handler, data.data(), offset, size, nullptr, nullptr);
  if (status == Status::Ok || offset > UINT32_MAX) return status;
  return DataHandlerWrite(handler, data.data(), static_cast<uint32_t>(offset), size, nullptr, nullptr);
}

Status ReadDataAtOffset(ComponentInstance handler, uint64_t offset, MutableByteSpan buffer) {
  const auto size = static_cast<uint32_t>(buffer.size());
  const Status status = DataHandlerRead64(handler, buffer.data(), offset, size, nullptr, nullptr, nullptr);
  if (status == Status::Ok || offset > UINT32_MAX) return status;
  return DataHandlerRead(handler, buffer.data(), static_cast<uint32_t>(offset), size, nullptr, nullptr,
                         nullptr);
}

Result<uint64_t> DataFileSize(ComponentInstance handler) {
  uint64_t size = 0;
  if (DataHandlerGetFileSize64(handler, &size) == Status::Ok) return size;
  uint32_t shortSize = 0;
  KV_TRY(DataHandlerGetFileSize(handler, &shortSize));
  return uint64_t{shortSize};
}

}  // namespace kv
