/*
 * Checks two calls into the host: what its compressor component packs must unpack with zlib
 * itself, and a 64-bit argument must arrive whole.
 */
#include <zlib.h>

#include "host/arithmetic.h"
#include "host/data_codec.h"
#include "support/data_compression.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

using OnWindows = HostTest;

TEST_F(OnWindows, TheLibraryCompressesData) {
  const std::vector<uint8_t> text = WordSalad(4000);
  const OwnedComponent compressor = Must(OpenDefault(kDataCompressorType, "zlib"_4cc));
  const std::vector<uint8_t> stream = Must(CompressData(compressor, text)).bytes;

  std::vector<uint8_t> inflated(text.size());
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(inflated.data(), &size, stream.data(), stream.size()), Z_OK);
  EXPECT_EQ(inflated, text);
}

TEST_F(OnWindows, AWideValueCrossesInTwoSlots) {
  // 5 * 2^40 has its set bits above the low 32, so a lost or swapped half would change the
  // product.
  EXPECT_EQ(HostMultiplyWideByFixed(int64_t{5} << 40, 3 * kFixedOne), int64_t{15} << 40);
}

}  // namespace
}  // namespace kv::test
