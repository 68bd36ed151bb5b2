/*
 * Makes repetitive text as compressor input, and runs a compressor component once over a whole
 * buffer, handing its errors back to the caller.
 */
#include "support/data_compression.h"

#include "host/data_codec.h"
#include "support/random.h"

namespace kv::test {

std::vector<uint8_t> WordSalad(size_t size) {
  Random random;
  std::vector<uint8_t> text;
  while (text.size() < size) {
    // The word's own seed fixes its length and letters, so an equal seed repeats the word exactly.
    // The nested draw favours low seeds: an inner 10 leaves only 0 to 10.
    Random word(static_cast<uint32_t>(random.between(0, random.between(0, 3000))));
    for (int length = word.between(2, 24); length > 0; --length)
      text.push_back(static_cast<uint8_t>(word.between('a', 'z')));
    text.push_back(' ');
  }
  text.resize(size);
  return text;
}

Result<CompressedData> CompressData(ComponentInstance compressor, ByteSpan source) {
  const auto sourceSize = static_cast<uint32_t>(source.size());
  uint32_t size = 0;
  KV_TRY(DataCodecMaxCompressedSize(compressor, sourceSize, &size));
  CompressedData data{std::vector<uint8_t>(size)};
  // Here size goes in as the buffer's capacity and comes back as the length used, to which the
  // buffer is then cut.
  KV_TRY(
      DataCodecCompress(compressor, source.data(), sourceSize, data.bytes.data(), size, &size, &data.slop));
  data.bytes.resize(size);
  return data;
}

}  // namespace kv::test
