// The stand-in's JPEG decoder on frames that the library compressed, whole and damaged. The Windows tests run
// it too, where the platform's own decoder reads them.
#include <algorithm>

#include "host/atom_containers.h"
#include "host/image_codec.h"
#include "platform/platform.h"
#include "support/damaged_jpeg_movies.h"
#include "support/guarded_drawing.h"
#include "support/host_test.h"
#include "support/movie_frames.h"
#include "support/random.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using JpegFrames = HostTest;

constexpr FourCC kJpeg = "jpeg"_4cc;

// With 'fdom' 1 or 2, 'mjpa' frames hold two fields, the top or the bottom one first.
CodedVideo Compressed(FourCC type, const Picture& picture, uint8_t fieldDominance = 0) {
  const OwnedComponent codec = Must(OpenDefault(kImageCompressorType, type));
  if (fieldDominance != 0) {
    const OwnedAtomContainer settings = Must(NewAtomContainer());
    Must(AtomRef(settings).addData("fdom"_4cc, std::vector<uint8_t>{fieldDominance}));
    Must(ImageCompressorSetSettings(codec, settings));
  }
  return CompressVideo({.codecType = type, .codec = codec, .spatialQuality = kHighQuality}, {&picture, 1});
}

// Drawn into 32-bit pixels at the frame's own size.
Result<std::vector<uint8_t>> Drawn(const CodedVideo& video, ByteSpan frame) {
  return DrawFrame(ImageDescriptionOf(video.description), frame, {});
}

TEST_F(JpegFrames, ReadNearTheirSource) {
  // 'mjpb' is transcoded to 'mjpa' first.
  const Picture picture = Clip{.width = 40, .height = 48}.frame(0);
  for (const auto& [type, fieldDominance] :
       {std::pair{kJpeg, 0}, {"mjpa"_4cc, 0}, {"mjpa"_4cc, 1}, {"mjpa"_4cc, 2}, {"mjpb"_4cc, 0}}) {
    SCOPED_TRACE(FourCCText(type) + " " + std::to_string(fieldDominance));
    EXPECT_GT(Psnr(DecompressVideo(Compressed(type, picture, fieldDominance))[0], picture), 38);
  }
}

// A Huffman table whose code counts add up to more than 256 once made a reader index past its table.
TEST_F(JpegFrames, RefuseAHuffmanTableOfMoreThan256Codes) {
  const CodedVideo video = Compressed(kJpeg, Clip{.width = 32, .height = 16}.frame(0));
  std::vector<uint8_t> frame = video.frames[0].bytes;
  const uint8_t marker[] = {0xFF, 0xC4};
  const auto table = std::ranges::search(frame, marker).begin();
  ASSERT_NE(table, frame.end());
  // Its length, its class and number, then the counts of codes of 1 to 16 bits.
  std::fill_n(table + 5 + 8, 8, 200);
  EXPECT_EQ(Drawn(video, frame).status(), Status::BadCodecData);
}

// A frame that does not fill its picture is damaged, whichever way it falls short: rows, columns, or one of
// two fields given as the whole frame because its field header is missing.
TEST_F(JpegFrames, RefuseAFrameSmallerThanItsPicture) {
  const CodedVideo short40x10 = Compressed(kJpeg, Clip{.width = 40, .height = 10}.frame(0));
  const CodedVideo field40x24 = Compressed(kJpeg, Clip{.width = 40, .height = 24}.frame(0));
  std::vector<uint8_t> twoFields = field40x24.frames[0].bytes;
  twoFields.insert(twoFields.end(), twoFields.begin(), twoFields.end());
  struct Case {
    const char* what;
    const CodedVideo& video;
    std::vector<uint8_t> frame;
    FourCC type;
    int width;
    int height;
  };
  const Case kCases[] = {
      {"shorter", short40x10, short40x10.frames[0].bytes, kJpeg, 40, 30},
      {"narrower", short40x10, short40x10.frames[0].bytes, kJpeg, 48, 10},
      {"two fields without their header", field40x24, twoFields, "mjpa"_4cc, 40, 48},
  };
  for (const Case& test : kCases) {
    SCOPED_TRACE(test.what);
    ImageFormatDescription image = ImageDescriptionOf(test.video.description);
    EXPECT_OK(DrawFrame(image, test.frame, {}).status());
    image.codecType = test.type;
    image.width = static_cast<int16_t>(test.width);
    image.height = static_cast<int16_t>(test.height);
    EXPECT_EQ(DrawFrame(image, test.frame, {}).status(), Status::BadCodecData);
  }
}

// One bit flipped in the headers or tables of a frame that libjpeg wrote, of each kind that the readers take:
// what the structure shows is refused on every target, and what libjpeg-turbo reads whole, every target
// reads.
TEST_F(JpegFrames, RefuseDamagedHeadersAndTablesOnEveryTarget) {
  const std::vector<HeaderDamagedMovie> movies = HeaderDamagedMovies();
  ASSERT_EQ(movies.size(), kHeaderDamageVerdicts.size());
  const ScratchFolder folder;
  for (size_t index = 0; index < movies.size(); ++index) {
    SCOPED_TRACE(movies[index].name);
    const std::vector<Status> frames = FramesOfMovie(folder, movies[index].movie, 1);
    if (kHeaderDamageVerdicts[index] == 'R') {
      // A sampling factor changed to one that is not common is beyond the imaging component.
      const Status beyond = KV_IS_PRODUCT_TARGET ? Status::CodecCannotDo : Status::BadCodecData;
      EXPECT_THAT(frames, ::testing::ElementsAre(::testing::AnyOf(Status::BadCodecData, beyond)));
    } else if (kHeaderDamageVerdicts[index] == '.') {
      EXPECT_THAT(frames, ::testing::ElementsAre(Status::Ok));
    }
  }
}

// Bits flipped, runs overwritten, the frame cut short: each copy reads or is refused as damaged, and nothing
// is drawn outside the frame (DrawFrame throws then). A copy cut before its scan holds no picture at all.
// How much damage within the scan a decoder conceals differs between the platforms' decoders.
TEST_F(JpegFrames, DamagedCopiesAreReadOrRefused) {
  const CodedVideo video = Compressed(kJpeg, Clip{.width = 48, .height = 32, .noise = 20}.frame(0));
  const std::vector<uint8_t>& whole = video.frames[0].bytes;
  const uint8_t startOfScan[] = {0xFF, 0xDA};
  const auto scan = static_cast<size_t>(std::ranges::search(whole, startOfScan).begin() - whole.begin());
  Random random(29);
  int refused = 0;
  int cutBeforeScan = 0;
  for (int copy = 0; copy < 150; ++copy) {
    const auto damage = static_cast<Damage>(copy % 3);
    const std::vector<uint8_t> frame = Damaged(whole, damage, random);
    const Status status = Drawn(video, frame).status();
    SCOPED_TRACE("copy " + std::to_string(copy));
    EXPECT_TRUE(status == Status::Ok || status == Status::BadCodecData) << StatusText(status);
    if (damage == Damage::CutShort && frame.size() <= scan) {
      EXPECT_EQ(status, Status::BadCodecData);
      ++cutBeforeScan;
    }
    refused += status == Status::BadCodecData;
  }
  EXPECT_GT(cutBeforeScan, 5);
  EXPECT_GT(refused, 50);
}

}  // namespace
}  // namespace kv::test
