// A zlib deflate stream (RFC 1950) at the default level, which takes its memory from the host and answers in
// host status codes.
#pragma once

#define ZLIB_CONST
#include <zlib.h>

#include <cstdint>

#include "base/status.h"

namespace kv {

// Where a stream stands in its input and its output.
struct DeflateCursor {
  const uint8_t* input;
  uint32_t inputCount;
  uint32_t inputTotal;
  uint8_t* output;
  uint32_t outputCount;
  uint32_t outputTotal;
};

class DeflateStream {
 public:
  DeflateStream() = default;
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  ~DeflateStream();

  Status open();

  // Drops whatever stream was begun, so that the next bytes start a new one.
  Status restart();

  // Compresses as much as fits and advances the cursor. Answers whether the stream has ended.
  Result<bool> compress(DeflateCursor& cursor, bool isFinal);

 private:
  z_stream stream_{};
  bool used_ = false;
};

}  // namespace kv
