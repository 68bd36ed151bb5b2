#include "dv/dv_fixture.h"
#include "support/random.h"

namespace kv::dv {
namespace {

using namespace pixel_format;
using testing::ElementsAre;

// Makes the host's requests itself, for destinations that the host would not choose.
class DvDecompressor : public test::HostTest {
 protected:
  void use(const DvVariant& variant, Bytes data) {
    codec = Must(OpenDefault(kImageDecompressorType, variant.codecType));
    description = Must(NewImageDescription(DescriptionOf(variant)));
    frame = std::move(data);
    params = {.description = description, .capabilities = &capabilities, .accuracy = 1023};
  }

  Result<Bytes> draw(PixelFormat format, int width, int height, uint32_t news = 0) {
    Bytes pixels(static_cast<size_t>(width) * height * (format == k2vuy || format == kYuvs ? 2 : 4));
    const OwnedWorld world = WorldOn(pixels, format, width, height);
    params.destination = PixelMapOf(world);
    params.destinationRect = params.destination.bounds;
    params.data = frame.data();
    params.bufferSize = static_cast<int32_t>(frame.size());
    params.conditionFlags = kFirstBand | kLastBand | news;
    KV_TRY(ImageDecompressorPreDecompress(codec, params));
    KV_TRY(ImageDecompressorBandDecompress(codec, params));
    return pixels;
  }

  OwnedComponent codec;
  OwnedHandle description;
  Bytes frame;
  CodecCapabilityRecord capabilities{};
  DecompressBandParams params{};
};

TEST_F(DvDecompressor, EverySizeAndFormatAgreesWithTheFullPicture) {
  for (const DvVariant& variant : {kDv525, kDv625}) {
    use(variant, Encode(variant, InterlacedMotion(variant)));
    const int height = variant.height();
    const Bytes full = Must(draw(k2vuy, 720, height));
    // Y, Cb and Cr of each pixel, from the given bytes of each four.
    const auto samples = [](const Bytes& pixels, std::initializer_list<int> order) {
      Bytes result;
      for (size_t i = 0; i < pixels.size(); i += 4) {
        for (const int k : order) result.push_back(pixels[i + k]);
      }
      return result;
    };
    const Bytes whole = samples(full, {1, 0, 2, 3, 0, 2});
    Bytes field, half;
    for (int y = 0; y < height; y += 2) field.insert(field.end(), &whole[y * 2160], &whole[y * 2160] + 2160);
    for (size_t i = 0; i < field.size(); i += 6)
      half.insert(half.end(),
                  {static_cast<uint8_t>((field[i] + field[i + 3] + 1) / 2), field[i + 1], field[i + 2]});

    for (const auto& [accuracy, singleField, expected] :
         {std::tuple{768, false, whole}, {768, true, field}, {767, true, half}}) {
      params.accuracy = accuracy;
      params.wantsSingleField = singleField;
      const int w = accuracy < 768 ? 360 : 720, h = singleField ? height / 2 : height;
      const Bytes v408 = Must(draw(kV408, w, h)), r408 = Must(draw(kR408, w, h));
      EXPECT_EQ(Rect::OfSize(params.outputWidth, params.outputHeight), Rect::OfSize(w, h));
      EXPECT_EQ(v408[3], 235);
      EXPECT_EQ(r408[0], 255);
      Bytes raised = samples(r408, {1, 2, 3});
      for (size_t i = 0; i < raised.size(); i += 3) raised[i] += 16;
      for (const Bytes& got :
           {samples(v408, {1, 0, 2}), raised, samples(Must(draw(k2vuy, w, h)), {1, 0, 2, 3, 0, 2}),
            samples(Must(draw(kYuvs, w, h)), {0, 1, 3, 2, 1, 3})})
        EXPECT_GE(test::Psnr(got, expected), accuracy < 768 ? 32 : test::kPsnrOfEqual);
    }
  }
}

TEST_F(DvDecompressor, DrawsTheOverlapWithADestinationOfAnotherSize) {
  use(kDv525, Encode(kDv525, As2vuy(Landscape(kDv525))));
  const Bytes full = Must(draw(k2vuy, 720, 480));
  for (const auto& [width, height] : {std::pair{100, 50}, {800, 500}, {700, 500}}) {
    Bytes expected(size_t{2} * width * height);
    for (int y = 0; y < std::min(height, 480); ++y)
      std::copy_n(&full[1440 * y], 2 * std::min(width, 720), &expected[2 * width * y]);
    EXPECT_TRUE(Must(draw(k2vuy, width, height)) == expected) << width;
  }
  // The host scales the half-size picture.
  const Bytes scaled =
      Must(test::DrawFrame(DescriptionOf(kDv525), frame, {.format = k2vuy, .accuracy = 600}));
  EXPECT_GT(test::Psnr(scaled, full), 25);
}

TEST_F(DvDecompressor, SmoothsAndCorrectsGammaOnRequest) {
  Bytes stripes(720 * 480 * 2, 128);
  for (size_t i = 1; i < stripes.size(); i += 2) stripes[i] = i / 1440 % 2 ? 200 : 40;
  use(kDv525, Encode(kDv525, stripes));
  params.wantsDeinterlacing = true;
  const Bytes smooth = Must(draw(kV408, 720, 480));
  EXPECT_TRUE(params.willDeinterlace);
  EXPECT_THAT((Bytes{smooth[1], smooth[2880 * 7 + 1], smooth[2880 * 479 + 1], smooth[3]}),
              ElementsAre(80, 120, 160, 235));

  params.wantsDeinterlacing = false;
  uint32_t corrects = 0;
  EXPECT_OK(ImageDecompressorRequestGamma(codec, FixedFromInt(8), kFixedOne, &corrects));
  EXPECT_EQ(Must(draw(k2vuy, 720, 480))[1441], 200);
  // 16 + 219 * (184 / 219) ^ 4
  EXPECT_EQ(Must(draw(k2vuy, 720, 480, kNewDestination))[1441], 125);
}

TEST_F(DvDecompressor, RefusesShortFramesAndOtherPictures) {
  use(kDv625, Bytes(144000));
  EXPECT_EQ(draw(kArgb, 720, 576).status(), Status::UnsupportedSource);
  frame.pop_back();
  EXPECT_EQ(draw(k2vuy, 720, 576).status(), Status::CodecSpoolError);
  ImageDescriptionOf(description).height = 480;
  EXPECT_EQ(draw(k2vuy, 720, 480).status(), Status::UnsupportedSource);
}

TEST_F(DvDecompressor, TakesItsFrameFromWhereTheLoaderPutsIt) {
  use(kDv525, Encode(kDv525, As2vuy(Landscape(kDv525))));
  const Bytes expected = Must(draw(k2vuy, 720, 480));
  Bytes loaded = std::exchange(frame, Bytes(120000));
  params.loader = {{[](const uint8_t** data, int32_t count, RefCon from) -> ShortStatus {
                      const auto& bytes = *static_cast<Bytes*>(from);
                      *data = bytes.data();
                      return count <= std::ssize(bytes) ? Status::Ok : Status::BadParameter;
                    },
                    &loaded}};
  EXPECT_TRUE(Must(draw(k2vuy, 720, 480)) == expected);
  loaded.pop_back();
  EXPECT_EQ(draw(k2vuy, 720, 480).status(), Status::CodecSpoolError);
}

TEST_F(DvDecompressor, AnswersForItsOwnVariant) {
  use(kDvPro625, {});
  uint32_t size = 0;
  EXPECT_OK(ImageDecompressorGetCompressedSize(codec, description, nullptr, 0, nullptr, &size));
  EXPECT_EQ(size, 144000u);
  for (const FourCC type : {"dvpp"_4cc, "dvcp"_4cc}) {
    bool same = false;
    ImageDescriptionOf(description).codecType = type;
    EXPECT_OK(ImageDecompressorIsSameFormat(codec, description, &same));
    EXPECT_EQ(same, type == "dvpp"_4cc);
  }
}

TEST_F(DvDecompressor, ABrokenMacroblockKeepsItsSegmentToItsOwnAreas) {
  use(kDv525, Encode(kDv525, As2vuy(Landscape(kDv525))));
  const Bytes intact = Must(draw(k2vuy, 720, 480));
  for (const uint8_t status : {0x80, 0x10, 0x60}) {
    for (size_t block = 0; block < frame.size(); block += 400)
      frame[block + 3] = status | (frame[block + 3] & 15);
    const double psnr = test::Psnr(Must(draw(k2vuy, 720, 480)), intact);
    EXPECT_EQ(psnr == test::kPsnrOfEqual, status == 0x60);
    EXPECT_GT(psnr, 35);
  }
}

TEST_F(DvDecompressor, RandomFramesStayInTheirBuffers) {
  for (const DvVariant& variant : {kDv525, kDv625}) {
    for (const uint8_t ones : {0x00, 0xFD}) {
      use(variant, test::Random(ones).bytes(variant.frameBytes()));
      for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 80 == 3 ? frame[i] & 15 : frame[i] | ones;
      EXPECT_OK(draw(kR408, 720, variant.height()).status());
      params.accuracy = 0;
      EXPECT_OK(draw(kYuvs, 360, variant.height() / 2).status());
    }
  }
}

}  // namespace
}  // namespace kv::dv
