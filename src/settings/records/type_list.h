// The list of codes to which a client limits what is offered ('ctyl'): native codes, back to back.
#pragma once

#include "base/byte_reader.h"
#include "base/four_cc.h"
#include "host/memory.h"

namespace kv {

// No list allows everything.
inline bool TypeListAllows(Handle list, FourCC type) {
  for (ByteReader reader(BytesOf(list)); reader.remaining() >= sizeof(FourCC);) {
    if (reader.little<FourCC>() == type) return true;
  }
  return !list;
}

}  // namespace kv
