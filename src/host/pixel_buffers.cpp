#include "host/pixel_buffers.h"

namespace kv {

Result<OwnedObject> MakePixelBufferAttributes(PixelFormat format, int32_t width, int32_t height) {
  Result<OwnedObject> attributes = NewDictionaryObject();
  const auto add = [&](const char* key, int32_t value) {
    return SetObjectFor(*attributes, key, NewNumberObject(value)) == Status::Ok;
  };
  if (!attributes || !add(kPixelFormatAttribute, static_cast<int32_t>(format)) ||
      !add(kWidthAttribute, width) || !add(kHeightAttribute, height)) {
    return Status::CannotMakeAttributes;
  }
  return attributes;
}

}  // namespace kv
