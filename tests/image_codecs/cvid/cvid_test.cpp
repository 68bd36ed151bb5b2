// The 'cvid' compressor through the host, and its encoder where only the codebooks show a choice.
#include <climits>

#include "base/numeric.h"
#include "image_codecs/cvid/vq_frame_encoder.h"
#include "support/host_test.h"
#include "support/random.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

// These tests compress generated pictures with the codec, mostly through the host, then decode the
// result, read the stream bytes or check the reported status. Where the stream alone can't show
// which codebook entry was meant, VQFrameEncoder is called directly and its choices are painted
// into a picture that the decoder must match exactly. Small helpers read frame kinds and strip
// counts, while Band and Refusal set up direct component calls and progress answers. Expected
// sizes and targets are fixed numbers, so a change to the stream layout or to the rate arithmetic
// shows up here.
constexpr FourCC kCvid = "cvid"_4cc;
using Cvid = HostTest;

// One character for each frame in stream order, so a whole sequence compares as text: "K--K-"
// means that frames 0 and 3 are key frames.
std::string Kinds(const CodedVideo& video) {
  std::string kinds;
  for (const CodedFrame& frame : video.frames) kinds += frame.isKey() ? 'K' : '-';
  return kinds;
}

int StripCount(const CodedFrame& frame) {
  // The count follows one flag byte, a 24-bit frame size and two 16-bit dimensions, which puts it
  // at byte 8. The first strip header starts right after it, at byte 10.
  return LoadBig<uint16_t>(&frame.bytes[8]);
}

// Paints the blocks that the encoder chose, from the codebooks that it believes the decoder to hold.
void PaintChoices(const VQFrameEncoder& encoder, bool gray, Picture& picture) {
  // Strips are stacked from top to bottom. Block positions are relative to their strip, so this
  // offset grows by each strip's height.
  int top = 0;
  for (const auto& [analyzer, work, held] : encoder.strips()) {
    // The two vector lists hold entries only for blocks that are coded in that mode. Each iterator
    // therefore advances on its own and must not be derived from the block number.
    auto detail = work.detail.vectors.begin();
    auto smooth = work.smooth.vectors.begin();
    for (size_t block = 0; block < work.modes.size(); ++block) {
      // A skipped block keeps the pixels of the previous frame, so the caller has to pass in the
      // picture painted so far, not a fresh one.
      if (work.modes[block] == VQBlockMode::Skipped) continue;
      const bool inDetail = work.modes[block] == VQBlockMode::Detail;
      for (int i = 0; i < 16; ++i) {
        // Numbers the 2x2 quarters of a 4x4 block from left to right and top to bottom. Pixel 6 is
        // in row 1, column 2 and gives 0 + 1, the top right quarter; pixel 13 gives 2 + 0, the
        // bottom left one.
        const int quarter = i / 8 * 2 + i % 4 / 2;
        const VQCodeword& word =
            inDetail ? held.detail.entries[detail[quarter].index] : held.smooth.entries[smooth->index];
        // A detail block has a codeword for each quarter, and the pixel picks its own luma inside
        // it: pixel 6 takes component 2. A smooth block has one codeword, whose four lumas each
        // cover a whole quarter.
        const int y = word[inDetail ? i / 4 % 2 * 2 + i % 2 : quarter];
        // Chroma is held with an offset of 128 here. A gray strip ignores both chroma components,
        // whatever they contain.
        const int u = gray ? 0 : word[kVQU] - 128;
        const int v = gray ? 0 : word[kVQV] - 128;
        const uint8_t rgb[] = {ClampToByte(y + 2 * v), ClampToByte(y - u / 2 - v), ClampToByte(y + 2 * u)};
        // Adding 1 steps over the alpha byte, which stays as it was. In a strip 64 pixels wide,
        // block 17 starts at x = 68 % 64 = 4 and y = 68 / 64 * 4 = 4; this holds only for widths
        // that are multiples of four.
        std::copy_n(
            rgb, 3,
            picture.pixel(block * 4 % work.width + i % 4, top + block * 4 / work.width * 4 + i / 4) + 1);
      }
      // A detail block used up four vectors and a smooth block one.
      inDetail ? detail += 4 : ++smooth;
    }
    top += work.height;
  }
}

TEST_F(Cvid, TheDecoderShowsTheSavedCodebooksAtTheChosenIndices) {
  // All dimensions are multiples of four, so PaintChoices never writes past the edge of the
  // picture.
  for (const auto& [width, height, strips, gray] :
       {std::tuple{64, 48, 1, false}, {320, 184, 2, true}, {400, 244, 3, false}}) {
    const Clip clip{.width = width, .height = height, .panX = 0, .panY = 0};
    const auto encoder = std::make_unique<VQFrameEncoder>();
    // The gray flag sets this depth and lumaOnly below; the two have to agree, or the stream would
    // not fit its description.
    CodedVideo video{Must(NewImageDescription({.codecType = kCvid,
                                               .width = int16_t(width),
                                               .height = int16_t(height),
                                               .depth = int16_t(gray ? 40 : 24)}))};
    std::vector<Picture> expected;
    // Holds what a decoder would show after the latest frame. It also goes into the next compress
    // call beside the source, so one wrong block would carry over into later frames.
    Picture shown(width, height);
    // Frame 0 asks for an inter frame too early.
    for (const bool inter : {true, true, true, false, true}) {
      // The number of pictures expected so far is also the index of the next source frame.
      const Picture source = clip.frame(std::ssize(expected));
      std::vector<uint8_t> bytes(VQMaxFrameSize(width, height));
      const VQFrameResult frame =
          Must(encoder->compress({.source = {source.view(), shown.view(), VQSourceFormat::Argb},
                                  .inter = inter,
                                  .spatialQuality = 512,
                                  .lumaOnly = gray},
                                 bytes));
      // The buffer was made for the largest possible frame, and only the part in use belongs in
      // the video.
      bytes.resize(frame.size);
      video.frames.push_back({bytes, frame.similarity});
      // Painting has to follow directly after its compress call, because the strips describe the
      // frame compressed last.
      PaintChoices(*encoder, gray, shown);
      expected.push_back(shown);
    }
    // Frame 0 becomes a key frame although an inter frame was asked for, and frame 3 because none
    // was.
    EXPECT_EQ(Kinds(video), "K--K-");
    EXPECT_EQ(StripCount(video.frames[1]), strips);
    // Comparing inside EXPECT_TRUE keeps a failure from printing every pixel; the width names the
    // case instead.
    EXPECT_TRUE(DecompressVideo(video) == expected) << width;
  }
}

TEST_F(Cvid, BothFullSearchesAgree) {
  Random random;
  // Few levels, so that there are ties, and the extremes among them.
  const auto word = [&] {
    VQCodeword value;
    // Components are multiples of 85, up to 255. With so few values several entries can lie
    // equally far from a vector, and the two searches must then settle on the same one.
    for (int16_t& component : value) component = static_cast<int16_t>(85 * random.between(0, 3));
    return value;
  };
  // A single entry, an odd count that leaves a remainder in any even grouping, and 256, the most
  // that a one-byte index can address.
  for (const size_t size : {1, 7, 256}) {
    std::vector<VQCodeword> entries(size);
    std::ranges::generate(entries, word);
    const VQFullSearch search(entries);
    for (int i = 0; i < 2000; ++i) {
      const VQCodeword vector = word();
      ASSERT_EQ(search.nearest(vector), NearestVQEntry(entries, vector));
    }
  }
}

TEST_F(Cvid, HigherQualityLooksBetter) {
  const std::vector<Picture> pictures = Clip{.width = 158, .height = 119}.frames(4);
  // The lowest quality must already exceed 27.5 dB, since the margin of 0.5 is added to this
  // starting value too.
  double psnr = 27;
  for (const uint32_t quality : {0, 512, 1024}) {
    const CodedVideo video = CompressVideo({.codecType = kCvid, .spatialQuality = quality}, pictures);
    const double better = MeanPsnr(DecompressVideo(video), pictures);
    // The exchange returns the result of the previous quality and stores the new one for the next
    // pass, so each step up has to gain more than half a decibel.
    EXPECT_GT(better, std::exchange(psnr, better) + 0.5) << quality;
  }
}

TEST_F(Cvid, PalettesAndYuvSourcesComeThrough) {
  const Picture blue = FlatPicture(8, 8, 0, 0, 255);
  EXPECT_EQ(DecompressVideo(CompressVideo({.codecType = kCvid, .depth = 8}, std::vector{blue}))[0], blue);

  // The only entry follows three headers, and holds the samples, just as they were.
  for (const auto& [format, entry] : {std::pair{pixel_format::kYuvs, "\x29\x29\x29\x29\x70\xEE"},
                                      {pixel_format::kYuvu, "\x1D\x1D\x1D\x1D\x7F\xEC"}}) {
    const CodedVideo video = CompressVideo({.codecType = kCvid, .sourceFormat = format}, std::vector{blue});
    // The entry starts after a 10-byte frame header, a 12-byte strip header and a 4-byte chunk
    // header, 26 bytes in all, and is six bytes long. The expected text is a C string, so an entry
    // with a zero byte could not be compared this way.
    EXPECT_EQ(std::string(&video.frames[0].bytes[26], &video.frames[0].bytes[32]), entry);
  }
}

TEST_F(Cvid, FollowsADataRateAndNoticesASceneCut) {
  const std::vector<Picture> pictures = Clip{.width = 160, .height = 120, .sceneCut = 15}.frames(20);
  for (const int32_t rate : {20'480, 40'960}) {
    // A key frame rate of 0 must not reach the division of the change test.
    const CodedVideo video =
        CompressVideo({.codecType = kCvid, .dataRate = DataRateParams{rate, 0, 100, 0}}, pictures);
    // Twenty frames of 100 ms last two seconds, hence the halving. The result may lie between 80
    // and 100 percent of the rate: 16384 to 20480 bytes a second for the lower one.
    EXPECT_NEAR(video.totalBytes() / 2.0, rate * 0.9, rate * 0.1);
    // The second key frame stands at index 15, exactly where the clip cuts to another scene.
    EXPECT_EQ(Kinds(video), "K--------------K----");
  }
}

TEST_F(Cvid, NoiseAndFlatPicturesStayWithinTheMaximumSize) {
  const std::vector noise{NoisePicture(400, 244, 1), NoisePicture(400, 244, 2)};
  for (const CodedFrame& frame :
       CompressVideo({.codecType = kCvid, .dataRate = DataRateParams{1 << 30, 0, 1000, 24}}, noise).frames) {
    // There are 100 * 61 = 6100 blocks. Each takes at most four index bytes and two flag bits, or
    // 17/4 bytes, and 9396 bytes are allowed on top, so the limit is 25925 + 9396 = 35321.
    EXPECT_LE(frame.bytes.size(), 6100u * 17 / 4 + 9396);
  }
  // The picture is very wide but only one block high, so it cannot be cut into several strips of
  // whole blocks.
  const std::vector flat{FlatPicture(14400, 4, 70, 70, 70)};
  const CodedVideo video = CompressVideo({.codecType = kCvid}, flat);
  EXPECT_EQ(StripCount(video.frames[0]), 1);
  EXPECT_TRUE(DecompressVideo(video) == flat);
}

// The records of a direct call, over one mid-grey row that every row of the pixel map repeats.
struct Band {
  // The parameters point into this object's own vectors and capability record, so a Band has to
  // stay where it was built; a copy would still point into the original. The members are
  // initialized before the constructor body runs, which makes their addresses usable there.
  Band(Rect picture, Rect pixelMap, PixelFormat format = pixel_format::kArgb)
      : description(Must(NewImageDescription(
            {.codecType = kCvid, .width = int16_t(picture.width()), .height = int16_t(picture.height())}))) {
    params.description = description;
    params.data = output.data();
    params.capabilities = &capabilities;
    params.spatialQuality = kNormalQuality;
    // The row bytes are left at zero, and that is what makes every line read the same memory.
    params.source = {.baseAddress = row.data(), .bounds = pixelMap, .pixelSize = 32, .pixelFormat = format};
  }

  OwnedHandle description;
  // Room for 400 pixels of four bytes, the widest pixel map that a Band can describe.
  std::vector<uint8_t> row = std::vector<uint8_t>(4 * 400, 128);
  std::vector<uint8_t> output = std::vector<uint8_t>(VQMaxFrameSize(400, 400));
  CodecCapabilityRecord capabilities{};
  CompressBandParams params{};
};

TEST_F(Cvid, PreCompressAsksForWholeBlocksInOneBand) {
  const OwnedComponent codec = Must(OpenDefault(kImageCompressorType, kCvid));
  struct Case {
    int width, height;
    PixelFormat format;
    int16_t extendWidth, extendHeight, band, wantedPixelSize;
    PixelFormat preferred;
  };
  // Sides are extended to the next multiple of four: 5 by 7 grows by 3 and 1, and 161 by 121 by 3
  // and 3. An empty picture still gets one whole block. The YUV sources keep their own format and
  // ask for no pixel size, while the RGB ones are wanted at 32 bits.
  for (const Case& c : {Case{0, 0, pixel_format::kArgb, 4, 4, 4, 32, 0},
                        {5, 7, pixel_format::kRgb24, 3, 1, 8, 32, 0},
                        {320, 240, pixel_format::kYuvs, 0, 0, 240, 0, pixel_format::kYuvs},
                        {161, 121, pixel_format::kYuvu, 3, 3, 124, 0, pixel_format::kYuvu}}) {
    SCOPED_TRACE(c.width);
    const Rect picture = Rect::OfSize(c.width, c.height);
    Band band(picture, picture, c.format);
    ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
    EXPECT_EQ(band.capabilities.extendWidth, c.extendWidth);
    EXPECT_EQ(band.capabilities.extendHeight, c.extendHeight);
    // Minimum and increment both equal the extended height, for instance 7 + 1 = 8, so the picture
    // can't arrive in smaller bands.
    EXPECT_EQ(band.capabilities.bandMinimum, c.band);
    EXPECT_EQ(band.capabilities.bandIncrement, c.band);
    EXPECT_EQ(band.capabilities.wantedPixelSize, c.wantedPixelSize);
    EXPECT_EQ(band.params.preferredSourceFormat, c.preferred);
  }
}

// Heights of the strips as their headers state them, and their types.
TEST_F(Cvid, FramesAreCutIntoUpToThreeStripsOfWholeBlocks) {
  struct Case {
    int width, height;
    std::vector<int> heights;
  };
  // Heights are shared out evenly and rounded up to whole blocks, and the last strip takes the
  // rest: 244 / 3 is a little over 81, which gives 84, 84 and 76.
  for (const auto& [width, height, heights] : {Case{160, 120, {120}},
                                               {320, 240, {120, 120}},
                                               {321, 240, {120, 120}},
                                               {400, 244, {84, 84, 76}},
                                               {640, 480, {160, 160, 160}}}) {
    SCOPED_TRACE(width);
    const CodedVideo video =
        CompressVideo({.codecType = kCvid}, std::vector{FlatPicture(width, height, 9, 99, 199)});
    const std::vector<uint8_t>& bytes = video.frames[0].bytes;
    const int codedWidth = RoundUp(width, 4);
    // This word also contains the flag byte in its top eight bits, so equality requires the flags
    // of a key frame to be zero.
    ASSERT_EQ(LoadBig<uint32_t>(&bytes[0]), bytes.size());
    EXPECT_EQ(LoadBig<uint16_t>(&bytes[4]), codedWidth);
    EXPECT_EQ(LoadBig<uint16_t>(&bytes[6]), height);
    ASSERT_EQ(StripCount(video.frames[0]), std::ssize(heights));
    size_t at = 10;
    for (size_t i = 0; i < heights.size(); ++i) {
      // Only the first strip has the key type; later strips have the other type even within a key
      // frame.
      EXPECT_EQ(bytes[at], i == 0 ? 0x10 : 0x11);
      EXPECT_EQ(LoadBig<uint32_t>(&bytes[at + 4]), 0u);  // top and left
      // Positions start again at zero in each strip, which turns the bottom field that follows
      // into the strip's height.
      EXPECT_EQ(LoadBig<uint16_t>(&bytes[at + 8]), heights[i]);
      EXPECT_EQ(LoadBig<uint16_t>(&bytes[at + 10]), codedWidth);
      // The top byte is the strip type, and the mask leaves the 24-bit size. That size includes
      // the strip header, so adding it leads straight to the next strip, and finally to the end of
      // the frame.
      at += LoadBig<uint32_t>(&bytes[at]) & 0xFFFFFF;
    }
    EXPECT_EQ(at, bytes.size());
  }
}

// The sizes that frames aim at, worked out by hand.
TEST_F(Cvid, TargetsFollowTheQualityOrTheDataRate) {
  constexpr int64_t k320x240 = 76800;
  struct Case {
    std::optional<VQDataRateRecord> rate;
    int64_t quality;
    bool inter;
    int64_t target;
  };
  // The duration is in milliseconds: 92160 bytes a second for 83 ms is 7649 bytes. With key frames
  // only, a frame gets 6120, four fifths of that. With one key frame in 24, the key frame gets
  // 15298, twice the share, and an inter frame 5508.
  const auto rate = [](int64_t bytesPerSecond, int64_t overrun, int64_t duration, int64_t keyFrameRate,
                       bool first = false) {
    return VQDataRateRecord{bytesPerSecond, overrun, duration, keyFrameRate, first};
  };
  for (const auto& [rated, quality, inter, target] : {
           // Without a data rate, an inter frame aims at seven tenths of the key frame's size,
           // rounded down: 21568 gives 15097 and 13952 gives 9766.
           Case{std::nullopt, 1024, false, 21568},
           {std::nullopt, 512, false, 13952},
           {std::nullopt, 1024, true, 15097},
           {std::nullopt, 512, true, 9766},
           // The quality does not count under a data rate.
           {rate(92160, 0, 83, 24, true), 0, false, 18358},
           {rate(92160, 0, 83, 24), 0, true, 5508},
           {rate(92160, 0, 83, 24), 0, false, 15298},
           {rate(92160, 0, 83, 1), 0, false, 6120},
           // Only whole kilobytes are shared out; the rest and the overrun count against the frame.
           {rate(100000, 5000, 100, 1), 0, false, 6812},
           {rate(2048, 0, 40, 24, true), 0, false, 15360},
           {rate(2048, 0, 40, 24), 0, true, 1024},
       }) {
    EXPECT_EQ(VQTargetBytes(k320x240, rated, quality, inter), target) << quality << inter << target;
  }
}

// Every block of a frame that equals the previous one is skipped: no entry is sent, and the blocks take one
// zero flag each.
TEST_F(Cvid, AnUnchangedFrameIsHeadersAndSkipFlags) {
  const OwnedComponent codec = Must(OpenDefault(kImageCompressorType, kCvid));
  Band band(Rect::OfSize(64, 48), Rect::OfSize(64, 48));
  // No temporal compression is allowed for the first frame, so it becomes the key frame that the
  // second one builds on.
  band.params.temporalQuality = 0;
  ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
  ASSERT_OK(ImageCompressorBandCompress(codec, band.params));
  // The expected bytes are compared from the start of the output, so the second frame has to be
  // written over the first.
  band.params.data = band.output.data();
  band.params.temporalQuality = kNormalQuality;
  // Source and previous picture are the same pixel map, so no block can differ.
  band.params.previous = band.params.source;
  ASSERT_OK(ImageCompressorBandCompress(codec, band.params));

  // The sizes nest: 24 bytes of flags and a 4-byte chunk header make 28, two empty codebook chunks
  // add 8 and the strip header 12, which gives 48; the frame header brings it to 58.
  std::vector<uint8_t> expected = {0x01, 0, 0, 58, 0,    64, 0, 48, 0,    1,          // frame
                                   0x11, 0, 0, 48, 0,    0,  0, 0,  0,    48, 0, 64,  // strip
                                   0x21, 0, 0, 4,  0x23, 0,  0, 4,  0x31, 0,  0, 28};
  expected.resize(58);  // 192 blocks in six flag words
  EXPECT_EQ(std::vector(band.output.begin(), band.output.begin() + 58), expected);
  EXPECT_EQ(ImageDescriptionOf(band.description).dataSize, 58u);
  // Even an identical frame reports 254, not 255.
  EXPECT_EQ(band.params.similarity, FixedFromInt(254));
}

TEST_F(Cvid, SmallBuffersAndRefusalsAreReported) {
  const OwnedWorld source = WorldWith(Clip{.width = 64, .height = 48}.frame(0));
  const OwnedHandle description = Must(NewHandle());
  // The buffer really has the size that the host is told, so a write past it would leave the
  // allocation.
  const auto compress = [&](int32_t bufferSize, CodecFlush flush, CodecProgress progress) {
    std::vector<uint8_t> buffer(bufferSize);
    return HostCompressImage(HostGetOffscreenWorldPixelMap(source), nullptr, 24, 512, kCvid, {}, nullptr, 0,
                             bufferSize, &flush, &progress, description, buffer.data());
  };
  EXPECT_EQ(compress(500, {}, {}), Status::CodecSpoolError);
  const CodecFlush accepting{{[](const uint8_t*, int32_t, RefCon) -> ShortStatus { return Status::Ok; }}};
  // The procedure's own error does not reach the caller; the compressor answers with a spool
  // error.
  const CodecFlush refusing{
      {[](const uint8_t*, int32_t, RefCon) -> ShortStatus { return Status::DiskFull; }}};
  // 64 by 48 pixels are 192 blocks, so the largest frame takes 192 * 17 / 4 + 9396 = 10212 bytes.
  // Even with a flush procedure, a buffer one byte smaller is refused.
  EXPECT_OK(compress(10212, accepting, {}));
  EXPECT_EQ(compress(10211, accepting, {}), Status::CodecSpoolError);
  EXPECT_EQ(compress(10212, refusing, {}), Status::CodecSpoolError);

  // Room is measured by the source pixel map, not by the smaller picture (10097 bytes at most).
  const OwnedComponent codec = Must(OpenDefault(kImageCompressorType, kCvid));
  // The picture alone has 15 * 11 = 165 blocks and would need only 701 + 9396 bytes. The 16 * 12
  // blocks of the pixel map decide, so 10211 still fails.
  for (const auto& [bufferSize, status] : {std::pair{10211, Status::CodecSpoolError}, {10212, Status::Ok}}) {
    Band band(Rect::OfSize(60, 44), Rect::OfSize(64, 48));
    band.params.bufferSize = bufferSize;
    band.params.flush = accepting;
    ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
    EXPECT_EQ(ImageCompressorBandCompress(codec, band.params), status) << bufferSize;
  }
}

// Refuses every update from the given one on.
struct Refusal {
  static ShortStatus Answer(ProgressPhase phase, Fixed, RefCon refCon) {
    auto& refusal = *static_cast<Refusal*>(refCon);
    // The other phases are accepted without being counted, so `from` is an index among the updates
    // alone.
    if (phase != ProgressPhase::Update) return Status::Ok;
    // The counter advances on refused updates too, so it shows whether the codec went on asking
    // after a refusal.
    return refusal.updates++ < refusal.from ? Status::Ok : refusal.answer;
  }

  // With this default nothing is refused, and the object merely counts the updates of a complete
  // run.
  int from = INT_MAX;
  Status answer = Status::Ok;
  int updates = 0;
};

TEST_F(Cvid, ARefusalIsAnsweredAsItIsUnlessItOnlyStopsTraining) {
  const Picture picture = Clip{.width = 64, .height = 48}.frame(0);
  const OwnedWorld source = WorldWith(picture);
  const auto compress = [&](Refusal& refusal) {
    CodedVideo video{Must(NewHandle())};
    std::vector<uint8_t> buffer(20000);
    const CodecProgress progress{{Refusal::Answer, &refusal}};
    const Status status =
        HostCompressImage(HostGetOffscreenWorldPixelMap(source), nullptr, 24, 512, kCvid, {}, nullptr, 0, 0,
                          nullptr, &progress, video.description, buffer.data());
    // A failed call leaves a data size of zero, so the buffer becomes empty.
    buffer.resize(ImageDescriptionOf(video.description).dataSize);
    video.frames.push_back({buffer, 0});
    return std::pair(status, std::move(video));
  };
  Refusal whole;
  ASSERT_OK(compress(whole).first);

  // One strip, whose two codebooks are made afresh: before anything, before the detail codebook is trained,
  // then in each training pass, and again for the smooth codebook. The last update is a training pass.
  const int last = whole.updates - 1;
  // Two updates before the detail codebook's training, at least one pass, one update before the
  // smooth codebook and at least one pass make five or more, so the last index is at least 4.
  ASSERT_GE(last, 4);
  struct Case {
    int from;
    Status answer, status;
  };
  for (const auto& [from, answer, status] : {Case{0, Status::UserCancelled, Status::UserCancelled},
                                             {0, Status::DialogCancelled, Status::DialogCancelled},
                                             {1, Status::CodecSpoolError, Status::CodecSpoolError},
                                             {last, Status::UserCancelled, Status::Ok},
                                             // A refusal of -1 is asked about once more.
                                             {last, Status::Failed, Status::Failed}}) {
    SCOPED_TRACE(testing::Message() << from << " " << int(answer));
    Refusal refusal{.from = from, .answer = answer};
    const auto [answered, video] = compress(refusal);
    EXPECT_EQ(answered, status);
    if (status != Status::Ok) {
      EXPECT_EQ(ImageDescriptionOf(video.description).dataSize, 0u);
      continue;
    }
    // Equal counts mean that no update followed the refused one; training simply stopped there.
    EXPECT_EQ(refusal.updates, whole.updates);
    // The frame is still complete and decodable, since its codebook is only less refined.
    EXPECT_GT(Psnr(DecompressVideo(video)[0], picture), 25);
  }
}

}  // namespace
}  // namespace kv::test
