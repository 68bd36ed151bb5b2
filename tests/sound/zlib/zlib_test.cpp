/*
 * Holds the zlib data compressor to the zlib library itself: what the codec writes must inflate
 * through uncompress to the bytes that went in. The fixture opens one compressor for a test and
 * reuses it for the calls there, so state left by one stream could reach the next. Compressing in
 * pieces must give the same bytes as compressing the whole.
 */
#include <zlib.h>

#include "host/data_codec.h"
#include "support/data_compression.h"
#include "support/host_test.h"
#include "support/random.h"

namespace kv::test {
namespace {

class Zlib : public HostTest {
 protected:
  // Feeds `source` in pieces of 1000 bytes and takes the output in pieces of 300.
  std::vector<uint8_t> compressInPieces(ByteSpan source, bool finish) {
    std::vector<uint8_t> stream(source.size() + 1000);
    const uint8_t* input = source.data();
    uint8_t* output = stream.data();
    uint32_t inputTotal = 0;
    uint32_t outputTotal = 0;
    // With finish set, the loop goes on after the input is used up, because output may still be
    // waiting for another 300-byte piece. Without it, the loop stops once the input is taken and
    // leaves the stream open.
    for (bool finished = false; finish ? !finished : inputTotal < source.size();) {
      uint32_t inputCount = std::min<uint32_t>(1000, source.size() - inputTotal);
      uint32_t outputCount = 300;
      // If pieces are taken whole, a 2500-byte source goes in as 1000, 1000 and 500, and only the
      // third is final.
      const bool isFinal = finish && inputTotal + inputCount == source.size();
      Must(DataCodecCompressPartial(compressor_, &input, &inputCount, &inputTotal, &output, &outputCount,
                                    &outputTotal, isFinal, &finished));
    }
    stream.resize(outputTotal);
    return stream;
  }

  OwnedComponent compressor_ = Must(OpenDefault(kDataCompressorType, "zlib"_4cc));
  const std::vector<uint8_t> text_ = WordSalad(100'000);
};

std::vector<uint8_t> Inflate(ByteSpan stream, size_t expectedSize) {
  // The spare byte gives uncompress room when the expected size is 0, and lets a stream one byte
  // too long show up as a different size.
  std::vector<uint8_t> data(expectedSize + 1);
  uLongf size = data.size();
  EXPECT_EQ(uncompress(data.data(), &size, stream.data(), stream.size()), Z_OK);
  data.resize(size);
  return data;
}

TEST_F(Zlib, InflateReadsEachOfSeveralBuffers) {
  for (const auto& source : {text_, Random().bytes(70'000), std::vector<uint8_t>(), text_}) {
    EXPECT_EQ(Inflate(Must(CompressData(compressor_, source)).bytes, source.size()), source);
  }
}

TEST_F(Zlib, PiecesEqualTheWhole) {
  const std::vector<uint8_t> pieces = compressInPieces(text_, true);
  EXPECT_EQ(pieces, Must(CompressData(compressor_, text_)).bytes);
}

TEST_F(Zlib, AWholeBufferDoesNotContinueAnUnfinishedStream) {
  compressInPieces(Random().bytes(5000), false);
  EXPECT_EQ(Inflate(Must(CompressData(compressor_, text_)).bytes, text_.size()), text_);
}

TEST_F(Zlib, SizesAndRefusals) {
  uint32_t size = 0;
  EXPECT_OK(DataCodecMaxCompressedSize(compressor_, 1000, &size));
  EXPECT_EQ(size, 1026u);
  EXPECT_EQ(DataCodecMaxCompressedSize(compressor_, UINT32_MAX - 100, &size), Status::BadParameter);

  uint8_t small[100];
  uint32_t slop = 0;
  EXPECT_EQ(DataCodecCompress(compressor_, text_.data(), text_.size(), small, sizeof small, &size, &slop),
            Status::BadParameter);
  EXPECT_EQ(ComponentVersion(compressor_), 0x00010011);
  EXPECT_EQ(CallSelector(compressor_, 4), Status::BadSelector);
}

TEST_F(Zlib, OpeningWithoutMemoryFailsCleanly) {
  ExpectSurvivesAllocationFailures([] { return OpenDefault(kDataCompressorType, "zlib"_4cc).status(); });
}

}  // namespace
}  // namespace kv::test
