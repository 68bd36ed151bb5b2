#include "image_codecs/common/codec_info.h"

#include "host/resources.h"

namespace kv {

Status LoadCodecInfo(ComponentInstance self, int16_t resourceId, CodecInfoRecord* info) {
  if (!info) return Status::BadParameter;
  KV_TRY_ASSIGN(const OwnedHandle resource, LoadComponentResource(self, kCodecInfoResourceType, resourceId));
  const auto* stored = CheckedRecordOf<CodecInfoRecord>(resource);
  if (!stored) return Status::ResourceNotFound;
  *info = *stored;
  return Status::Ok;
}

}  // namespace kv
