/*
 * Checks the 'mlz ' compressor against a small decoder written here, which also fixes the token
 * format and uses the slop that the compressor reports to decode within a single buffer.
 */
#include "host/data_codec.h"
#include "support/data_compression.h"
#include "support/host_test.h"
#include "support/random.h"

namespace kv::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Decodes in one buffer with the tokens at its end, so a slop that is too small destroys tokens not yet read.
Bytes DecodeInPlace(const CompressedData& data, size_t size) {
  Bytes buffer(size + data.slop);
  size_t in = buffer.size() - data.bytes.size();
  std::ranges::copy(data.bytes, buffer.data() + in);
  size_t out = 0;
  while (in < buffer.size()) {
    const unsigned token = buffer.at(in++);
    // A set top bit starts 1 to 128 literal bytes: 0x80 stands for one.
    if (token & 0x80) {
      for (unsigned n = 0; n <= (token & 0x7F); ++n) buffer.at(out++) = buffer.at(in++);
      continue;
    }
    const bool isLong = token & 0x40;
    // A long match copies 4 to 67 bytes from up to 65536 back and takes three bytes. A short one
    // copies 3 to 18 from up to 1024 back and takes two.
    const unsigned length = isLong ? (token & 0x3F) + 4 : (token >> 2) + 3;
    const unsigned high = isLong ? buffer.at(in++) : token & 3;
    const size_t distance = (high << 8 | buffer.at(in++)) + 1;
    // Copies byte by byte, because a match may reach into its own output: distance 1 repeats the
    // last byte.
    for (unsigned n = 0; n < length; ++n, ++out) buffer.at(out) = buffer.at(out - distance);
  }
  buffer.resize(out);
  return buffer;
}

Bytes Join(std::initializer_list<Bytes> pieces) {
  Bytes all;
  for (const Bytes& piece : pieces) all.insert(all.end(), piece.begin(), piece.end());
  return all;
}

class Mlz : public HostTest {
 protected:
  OwnedComponent compressor_ = Must(OpenDefault(kDataCompressorType, "mlz "_4cc));
};

TEST_F(Mlz, DecodesInPlace) {
  // The noise at the end makes the tokens outgrow what they stand for, which is what the slop is for.
  for (const Bytes& source :
       {WordSalad(300'000), Join({Bytes(50'000, 7), Random().bytes(40'000)}), Bytes(5, 1)}) {
    const CompressedData data = Must(CompressData(compressor_, source));
    EXPECT_LT(data.bytes.size(), source.size());
    EXPECT_EQ(DecodeInPlace(data, source.size()), source);
  }
}

TEST_F(Mlz, ARunIsOneLiteralAndMatchesOfDistanceOne) {
  // 0x7F is a long match of 63 + 4 = 67 and 0x3C a short one of 15 + 3 = 18, both with distance
  // bytes of 0, meaning 1.
  const Bytes expected{0x80, 9, 0x7F, 0, 0, 0x7F, 0, 0, 0x3C, 0};
  EXPECT_EQ(Must(CompressData(compressor_, Bytes(1 + 67 + 67 + 18, 9))).bytes, expected);
}

TEST_F(Mlz, TheWindowReachesExactly65536BytesBack) {
  const Bytes marker = Random().bytes(60);
  const auto sizeWithGap = [&](size_t distance) {
    // The filler is shortened by the marker's length, so the two markers start exactly the given
    // distance apart.
    const Bytes source = Join({marker, Bytes(distance - marker.size()), marker});
    const CompressedData data = Must(CompressData(compressor_, source));
    EXPECT_EQ(DecodeInPlace(data, source.size()), source);
    return data.bytes.size();
  };
  // Within reach the second marker costs one match of three bytes, beyond it 60 literals and their
  // token.
  EXPECT_GT(sizeWithGap(65537), sizeWithGap(65536) + 50);
}

TEST_F(Mlz, DataThatDoesNotShrinkIsRefused) {
  for (const size_t size : {1, 10, 128, 100'000}) {
    EXPECT_EQ(CompressData(compressor_, Random().bytes(size)).status(), Status::Unimplemented);
  }
}

}  // namespace
}  // namespace kv::test
