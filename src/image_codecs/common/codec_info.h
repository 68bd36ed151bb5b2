// Selector 0 of every image codec.
#pragma once

#include "host/image_codec.h"

namespace kv {

// Copies the component's 'cdci' resource of this id.
Status LoadCodecInfo(ComponentInstance self, int16_t resourceId, CodecInfoRecord* info);

// The routine of a codec with one such resource.
template <class Globals, int16_t ResourceId>
Status GetCodecInfoFromResource(Globals& globals, CodecInfoRecord* info) {
  return LoadCodecInfo(globals.self, ResourceId, info);
}

}  // namespace kv
