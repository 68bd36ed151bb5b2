// The one setting of the float and integer codecs, the byte order of the wide samples, as a 'wave' list.
#pragma once

#include <bit>

#include "host/memory.h"
#include "host/wave_list.h"
#include "sound/common/sound_link.h"
#include "sound/pcm/pcm_coding.h"

namespace kv::sound {

// `info` receives a handle that the caller then owns.
inline Status GetByteOrderList(PcmFormat format, std::endian order, void* info) {
  if (!info) return Status::BadParameter;
  KV_TRY_ASSIGN(OwnedHandle list, NewHandleFrom(PcmWaveList(static_cast<FourCC>(format), order)));
  *static_cast<Handle*>(info) = list.release();
  return Status::Ok;
}

inline Status ReadByteOrderList(PcmFormat format, const void* firstAtom, std::endian& order) {
  return ReadWaveByteOrder(firstAtom, static_cast<FourCC>(format), order);
}

}  // namespace kv::sound
