#include "host/image_description.h"

namespace kv {

Result<OwnedHandle> NewImageDescription(const ImageFormatDescription& fixedPart) {
  KV_TRY_ASSIGN(OwnedHandle description, NewHandle(sizeof fixedPart));
  ImageDescriptionOf(description) = fixedPart;
  ImageDescriptionOf(description).size = sizeof fixedPart;
  return description;
}

Status AddImageExtension(Handle description, FourCC type, ByteSpan payload) {
  KV_TRY_ASSIGN(const OwnedHandle handle, NewHandleFrom(payload));
  return HostAddImageDescriptionExtension(description, handle, type);
}

Result<std::vector<uint8_t>> ImageExtension(Handle description, FourCC type, int32_t index) {
  OwnedHandle payload;
  KV_TRY(HostGetImageDescriptionExtension(description, payload.out(), type, index));
  const ByteSpan bytes = BytesOf(payload);
  return std::vector(bytes.begin(), bytes.end());
}

}  // namespace kv
