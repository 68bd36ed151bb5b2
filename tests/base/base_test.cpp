/*
 * Checks the edges of the base helpers: byte and bit streams, atoms, fixed-point numbers, frame
 * limits, planes and Pascal strings. The stream tests run up to the end of a buffer and past it,
 * to show that a failure is remembered and harms nothing already read or written. Each test builds
 * its own data and depends on no other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/atoms.h"
#include "base/bit_reader.h"
#include "base/bit_writer.h"
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/fixed.h"
#include "base/frame_bound.h"
#include "base/plane.h"
#include "base/pstring.h"
#include "support/random.h"

namespace kv {
namespace {

using ::testing::ElementsAre;

TEST(Bytes, ReadingPastTheEndGivesZerosAndFails) {
  const uint8_t data[] = {1, 2, 3, 4, 5};
  ByteReader reader(data);
  EXPECT_EQ(reader.big<uint16_t>(), 0x0102);
  EXPECT_EQ(reader.little<uint16_t>(), 0x0403);
  EXPECT_TRUE(reader.ok());
  // One byte is left, too few for 16 bits. The read after it gives 0 and not that 5, so a failed
  // read uses up the rest.
  EXPECT_EQ(reader.big<uint16_t>(), 0);
  EXPECT_EQ(reader.byte(), 0);
  EXPECT_FALSE(reader.ok());
}

TEST(Bytes, AWriteThatDoesNotFitEndsAllWriting) {
  std::array<uint8_t, 5> buffer{};
  ByteWriter writer(buffer);
  // Four of the five bytes are filled when the third number fails to fit. The 9 would fit, and so
  // would the patch at 3, but both are ignored after the failure.
  writer.big<uint16_t>(0x0102).little<uint16_t>(0x0304).big<uint16_t>(0xFFFF).byte(9);
  writer.patchBig<uint16_t>(3, 0xFFFF);
  EXPECT_FALSE(writer.ok());
  EXPECT_THAT(buffer, ElementsAre(1, 2, 4, 3, 0));
}

TEST(Bits, FieldsOfEveryWidthComeBack) {
  test::Random random;
  std::vector<std::pair<uint32_t, unsigned>> fields;
  std::vector<uint8_t> buffer(4000);
  BitWriter writer(buffer);
  for (unsigned i = 0; i < 1000; ++i) {
    const unsigned width = i % 33;
    // Width 0 is a case of its own, as shifting a 32-bit value by 32 is undefined.
    fields.emplace_back(width == 0 ? 0 : random.next() >> (32 - width), width);
    writer.put(fields.back().first, width);
  }
  // Cut to the bytes written, the buffer ends at most 7 padding bits after the last field, so the
  // extra 32-bit read below must fail.
  buffer.resize(writer.flush());

  BitReader reader(buffer);
  for (const auto& [value, width] : fields) ASSERT_EQ(reader.get(width), value);
  EXPECT_TRUE(reader.ok());
  EXPECT_EQ(reader.get(32), 0u);
  EXPECT_FALSE(reader.ok());
}

TEST(Bits, TheWriterFillsItsBufferExactlyAndNoFurther) {
  std::vector<uint8_t> buffer(5);
  BitWriter writer(buffer);
  writer.put(0xA, 4);
  writer.putSigned(-2, 32);
  // 36 of 40 bits are used here, so 32 more can't fit. Going back to this copy undoes the failed
  // write, and flush then pads the last 4 bits with zeros.
  const BitWriter snapshot = writer;
  writer.put(0x12345678, 32);
  EXPECT_FALSE(writer.ok());

  writer = snapshot;
  EXPECT_EQ(writer.flush(), 5u);
  EXPECT_TRUE(writer.ok());
  EXPECT_THAT(buffer, ElementsAre(0xAF, 0xFF, 0xFF, 0xFF, 0xE0));
}

TEST(Atoms, TheWalkEndsAtAnAtomThatIsNotWhollyInside) {
  // 0 and 7 are less than the 8-byte header, 10 is one more than the 9 bytes left, and the last
  // would wrap a 32-bit sum of offset and size.
  for (const uint32_t badSize : {0u, 7u, 10u, 0xFFFFFFF8u}) {
    ByteBuilder list;
    WriteFlatAtom(list, "frma"_4cc, [&] { list.byte(7); });
    list.big<uint32_t>(badSize).big<FourCC>("enda"_4cc).byte(0);

    AtomWalker walker(list.written());
    EXPECT_THAT(walker.next()->payload, ElementsAre(7));
    EXPECT_FALSE(walker.next());
    EXPECT_EQ(walker.rest().size(), 9u);
  }
}

TEST(FixedPoint, RoundsToNearestAndSaturates) {
  // 2/3 of 65536 is 43690.67, which rounds to 0xAAAB. Division by zero saturates towards the sign
  // of the numerator.
  EXPECT_EQ(FixedDivide(2, 3), 0xAAAB);
  EXPECT_EQ(FixedDivide(2, -3), -0xAAAB);
  EXPECT_EQ(FixedDivide(1, 0), INT32_MAX);
  EXPECT_EQ(FixedDivide(-1, 0), INT32_MIN);
  EXPECT_EQ(FixedMultiply(FixedFromInt(300), FixedFromInt(-300)), INT32_MIN);
  EXPECT_EQ(FixedFromDouble(29.97), 0x001DF852);
  EXPECT_EQ(FixedFromDouble(1e9), INT32_MAX);
}

// 23170 x 23170 at 4 bytes a pixel is 2,147,395,600 bytes, within 2^31 - 1; a pixel more a side is past it.
// The least data is counted in whole blocks, those at the edges too, and data of unknown size is not held
// to it.
TEST(FrameBound, HoldsThePictureToBothTargetsAndToItsData) {
  EXPECT_EQ(CheckFrameSize(23170, 23170, 0, 0), Status::Ok);
  EXPECT_EQ(CheckFrameSize(23171, 23170, 0, 0), Status::PictureTooLarge);
  // Plenty of data does not lift the size limit.
  EXPECT_EQ(CheckFrameSize(32767, 32767, uint64_t{1} << 40, 0), Status::PictureTooLarge);
  EXPECT_EQ(CheckFrameSize(-1, 8, 0, 0), Status::BadCodecData);
  // 9 x 5 pixels are 3 x 2 blocks of 4, 6 bits in one byte, after a header of 10.
  EXPECT_EQ(LeastBlockCodedBytes(9, 5, 4, 1, 10), 11u);
  // Eight blocks of one bit fill one byte exactly, with nothing to round up.
  EXPECT_EQ(LeastBlockCodedBytes(32, 4, 4, 1, 0), 1u);
  EXPECT_EQ(CheckFrameSize(9, 5, 10, 11), Status::PictureTooLarge);
  EXPECT_EQ(CheckFrameSize(9, 5, 11, 11), Status::Ok);
}

TEST(Planes, EdgesExtendIntoTheCorners) {
  // A border of 3 around 2 x 2 samples makes -3 to 4 valid on both axes, so the two checks read
  // the outermost corners.
  Plane<uint8_t> plane(2, 2, 3);
  plane.at(0, 0) = 1;
  plane.at(1, 1) = 4;
  plane.extendEdges();
  EXPECT_EQ(plane.at(-3, -3), 1);
  EXPECT_EQ(plane.at(4, 4), 4);
}

TEST(PStrings, ALengthBeyondTheCapacityIsNotBelieved) {
  PString31 name(std::string(40, 'x'));
  EXPECT_EQ(name.length, 31);
  // Writes the length byte directly, as damaged data might. view must cut it to 31, or it would
  // read past the characters.
  name.length = 200;
  EXPECT_EQ(name.view().size(), 31u);
}

}  // namespace
}  // namespace kv
