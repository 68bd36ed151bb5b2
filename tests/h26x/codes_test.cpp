// Pictures put together from chosen symbols, so that ffmpeg gets to judge every variable-length code.
#include <gtest/gtest.h>

#include "base/bit_reader.h"
#include "h26x/h261/h261_prediction.h"
#include "h26x/h261/h261_syntax.h"
#include "h26x/h263/h263_prediction.h"
#include "h26x/h263/h263_syntax.h"
#include "streams.h"
#include "support/host_test.h"
#include "support/random.h"

namespace kv::test {
namespace {

using namespace h26x;

constexpr MacroblockGrid kGrid = kCif.grid();

// Deals out macroblocks whose blocks go through every run with every level up to one past the tables' reach,
// each as the last event of its block and not, and whose patterns go through all 64.
class Dealer {
 public:
  QuantisedMacroblock deal(bool intra, int quantiser) {
    QuantisedMacroblock macroblock{.blocks = {}, .quantiser = quantiser, .intra = intra};
    const unsigned pattern = patterns_[intra]++ % 64;
    for (int i = 0; i < kBlocksPerMacroblock; ++i) {
      QuantisedBlock& block = macroblock.blocks[i];
      if (intra) block.levels[0] = static_cast<int16_t>(random_.between(100, 156));
      if (pattern & 32 >> i) fill(block, intra);
    }
    return macroblock;
  }

  bool dealtEveryEvent() const { return events_ >= kRuns * kLevels * 4; }

 private:
  static constexpr int kRuns = 42;
  static constexpr int kLevels = 17;

  void fill(QuantisedBlock& block, bool intra) {
    const int event = events_++;
    const int variant = event / (kRuns * kLevels);
    const int position = intra + event % kRuns;
    const auto place = [&](int at, int level) {
      block.levels[kZigzag[at]] = static_cast<int16_t>(level);
      block.sent |= uint64_t{1} << at;
    };
    place(position, (event / kRuns % kLevels + 1) * (variant & 1 ? -1 : 1));
    if (variant & 2) place(position + 1, 1);
  }

  Random random_;
  std::array<unsigned, 2> patterns_{};
  int events_ = 0;
};

// A level wrong by one moves samples by 2 or more at these quantisers, and leaves a trace in later pictures.
constexpr int kQuantiser = 12;
constexpr int kPictures = 13;

class Codes : public HostTest {
 protected:
  // Intra pictures alternate with inter ones, so that the two inverse transforms cannot drift apart.
  template <class WritePicture>
  void expectDecoded(const std::string& codec, WritePicture writePicture) {
    std::vector<Bytes> coded;
    std::vector<Bytes> expected;
    for (int number = 0; number < kPictures; ++number) {
      Bytes buffer(kCif.maxCodedSize());
      BitWriter bits(buffer);
      writePicture(bits, number, number % 2 == 0);
      buffer.resize(bits.flush());
      coded.push_back(buffer);
      expected.push_back(PlanesOf(picture_));
      reference_ = picture_;
    }
    EXPECT_TRUE(dealer_.dealtEveryEvent());
    const std::vector<Bytes> decoded = DecodeWithFfmpeg(codec, kCif, coded);
    for (int i = 0; i < kPictures; ++i) EXPECT_LE(MaxDifference(decoded[i], expected[i]), 1 + i % 2) << i;
  }

  void rebuild(MacroblockPosition at, const QuantisedMacroblock& macroblock, MacroblockSamples prediction) {
    if (macroblock.intra) prediction = {};
    macroblock.addTo(prediction, PassOrder::ByExtent);
    picture_.store(at, prediction);
  }

  // Zero at the picture's edge, and elsewhere anything within `range`.
  MotionVector vectorFor(MacroblockPosition at, int range) {
    const bool inside =
        at.column > 0 && at.row > 0 && at.column < kGrid.columns - 1 && at.row < kGrid.rows - 1;
    return inside ? MotionVector{random_.between(-range, range), random_.between(-range, range)}
                  : MotionVector{};
  }

  Dealer dealer_;
  Random random_{2};
  YuvPicture reference_{kCif};
  YuvPicture picture_{kCif};
};

TEST_F(Codes, EveryH263CodeDecodes) {
  expectDecoded("h263", [&](BitWriter& bits, int number, bool intraPicture) {
    H263PictureHeader header{kCif, static_cast<uint8_t>(number), intraPicture, false, kQuantiser};
    WritePictureHeader(bits, header);
    for (int row = 0; row < kGrid.rows; ++row) {
      // With a header on every row, the vector to the left is the predictor.
      if (row > 0) WriteGobHeader(bits, row, kQuantiser);
      int quantiser = kQuantiser;
      MotionVector left;
      for (MacroblockPosition at{0, row}; at.column < kGrid.columns; ++at.column) {
        const bool intra = intraPicture || random_.between(0, 3) == 0;
        const int change = kQuantiser + random_.between(-1, 1) - quantiser;
        const MotionVector vector = intra ? MotionVector{} : vectorFor(at, 31);
        const QuantisedMacroblock macroblock = dealer_.deal(intra, quantiser += change);
        WriteH263MacroblockHeader(bits, intraPicture, macroblock, change,
                                  vector - std::exchange(left, vector));
        WriteH263Blocks(bits, macroblock);
        rebuild(at, macroblock, PredictH263Macroblock(reference_, at, vector));
      }
    }
  });
}

// The header's 50 bits as the standard lays them out, for a QCIF INTER picture with temporal reference 5.
TEST(H263PictureHeaders, HoldTheirFieldsAndLimitTheQuantiserToFiveBits) {
  const struct {
    int quantiser;
    bool unrestrictedVectors;
    const char* quantiserBits;
    int kept;
  } kCases[] = {
      {8, false, "01000", 8}, {0, false, "00001", 1}, {40, true, "11111", 31}, {31, false, "11111", 31}};
  for (const auto& c : kCases) {
    H263PictureHeader header{kQcif, 5, false, c.unrestrictedVectors, c.quantiser};
    Bytes buffer(8);
    BitWriter bits(buffer);
    WritePictureHeader(bits, header);
    EXPECT_EQ(bits.bitCount(), 50u);
    bits.flush();
    BitReader reader(buffer);
    std::string written;
    for (int i = 0; i < 50; ++i) written += reader.getBit() ? '1' : '0';
    EXPECT_EQ(written, std::string("0000000000000000100000") + "00000101" + "10" + "000" + "010" + "1" +
                           (c.unrestrictedVectors ? "1" : "0") + "000" + c.quantiserBits + "0" + "0")
        << c.quantiser;
    EXPECT_EQ(header.quantiser, c.kept);
  }
}

TEST_F(Codes, EveryH261CodeDecodes) {
  int gap = 0;
  expectDecoded("h261", [&](BitWriter& bits, int number, bool intraPicture) {
    WriteH261PictureHeader(bits, kCif, number);
    for (int gob = 0; gob < GobCount(kCif); ++gob) {
      H261GobWriter writer(bits, kCif, gob, kQuantiser);
      for (int index = intraPicture ? 0 : gap++ % 33; index < kGobGrid.count(); ++index) {
        const MacroblockPosition at = PositionInCodingOrder(kCif, gob * kGobGrid.count() + index);
        const bool intra = intraPicture || random_.between(0, 7) == 0;
        const MotionVector vector = intra ? MotionVector{} : vectorFor(at, 15);
        const QuantisedMacroblock macroblock = dealer_.deal(intra, kQuantiser + random_.between(0, 1));
        if (!intra && vector.isZero() && macroblock.pattern() == 0) continue;
        writer.writeMacroblockHeader(index, macroblock, vector);
        writer.writeBlocks(macroblock);
        rebuild(at, macroblock, PredictH261Macroblock(reference_, at, vector));
      }
    }
  });
}

}  // namespace
}  // namespace kv::test
