// The TMC compressor as a client sees it, through the host.
#include <cstring>

#include "standin/components/tmc/decoder.h"
#include "support/dialog_script.h"
#include "support/host_test.h"
#include "support/random.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

// Tests the component in two ways: whole clips go through the host with CompressVideo, and single
// calls go straight to the fixture's instance with parameters built by hand. In both, PreCompress
// sets up the sequence and writes the sequence header into the image description, and BandCompress
// then codes one frame at a time. The results are judged by similarity values, by decoding the
// frames again, or by the bytes of the settings record. Direct calls share the fixture's
// description, capabilities and output buffer, so each call overwrites what the one before left
// there.
constexpr FourCC kTmc = "TMC1"_4cc;
constexpr FourCC kExtension = "TMI "_4cc;
// Five by four whole macroblocks of 16 x 16, so clips of this size need no padding.
constexpr Clip kClip{.width = 80, .height = 64};
// In order: bytes a second, overrun, milliseconds a frame and key frame rate. The rate of 0 sets
// no limit, yet frames are still predicted between key frames, unlike when no record is given at
// all.
constexpr DataRateParams kNoRateLimit{0, 0, 100, 30};

// 0 marks a key frame, 128 a predicted frame and 255 a skipped one, which has no bytes.
std::vector<int> Similarities(const CodedVideo& video) {
  std::vector<int> values;
  for (const CodedFrame& frame : video.frames) values.push_back(frame.similarity);
  return values;
}

class TmcCompressor : public HostTest {
 protected:
  // Parameters for calling the component without the host in between.
  CompressBandParams paramsFor(int16_t width, int16_t height, PixelFormat format, int16_t pixelSize) {
    // Replaces the fixture's description, so parameters from an earlier call must not be used
    // after this one. The source address, the row bytes and the buffer size are left for the test
    // to fill in; a buffer size of 0 sets no limit of its own.
    description_ = Must(NewImageDescription({.codecType = kTmc, .width = width, .height = height}));
    return {.description = description_,
            .data = output_.data(),
            .capabilities = &capabilities_,
            .source = {.bounds = Rect::OfSize(width, height), .pixelSize = pixelSize, .pixelFormat = format},
            .spatialQuality = kMaxQuality};
  }

  // The handle starts empty and the component has to grow it, which is why a failed allocation
  // shows up in this request.
  Bytes settings() {
    const OwnedHandle handle = Must(NewHandle());
    EXPECT_OK(ImageCompressorGetSettings(codec_, handle));
    return {BytesOf(handle).begin(), BytesOf(handle).end()};
  }

  // Fetches the whole record afresh on each call, so two reads can differ if a frame was
  // compressed in between. The temporary bytes live until the load is done.
  uint32_t settingAt(size_t offset) { return LoadLittle<uint32_t>(&settings().at(offset)); }

  const OwnedComponent codec_ = Must(OpenDefault(kImageCompressorType, kTmc));
  OwnedHandle description_;
  CodecCapabilityRecord capabilities_{};
  // The parentheses matter: this is a buffer of 65536 bytes, where braces would make a list of one
  // element.
  Bytes output_ = Bytes(1 << 16);
};

TEST_F(TmcCompressor, AnswersItsSelectorsAndNoOthers) {
  std::vector<int> served;
  // The range reaches well past both ends of the served selectors, so one that is answered by
  // mistake shows up as an extra element.
  for (int16_t selector = -8; selector < 520; ++selector) {
    if (ComponentCanDo(codec_, selector)) served.push_back(selector);
  }
  EXPECT_THAT(served, ElementsAre(-4, -3, -2, -1, 0, 1, 2, 3, 4, 7, 11, 12, 13));
  EXPECT_EQ(ComponentVersion(codec_), 0x00032005);

  CodecInfoRecord info;
  EXPECT_OK(ImageCodecGetCodecInfo(codec_, &info));
  EXPECT_EQ(info.typeName.view(), "TMC");

  const Rect bounds = Rect::OfSize(320, 240);
  int32_t size = 0;
  EXPECT_OK(ImageCompressorGetMaxCompressionSize(codec_, nullptr, &bounds, 24, 0, &size));
  // Two bytes a pixel: 320 x 240 x 2 = 153600.
  EXPECT_EQ(size, 153600);
  EXPECT_EQ(ImageCompressorGetMaxCompressionSize(codec_, nullptr, nullptr, 24, 0, &size),
            Status::BadParameter);
  uint32_t spatial = 300, temporal = 5, time = 9;
  EXPECT_OK(ImageCompressorGetCompressionTime(codec_, nullptr, &bounds, 24, &spatial, &temporal, &time));
  // The spatial quality comes back as given, the temporal quality is raised from 5 to 1023, and
  // the time is overwritten with 0.
  EXPECT_THAT((std::array{spatial, temporal, time}), ElementsAre(300, 1023, 0));
  EXPECT_EQ(ImageCompressorGetCompressionTime(codec_, nullptr, &bounds, 24, &spatial, nullptr, &time),
            Status::BadParameter);
}

// The record is read from the component's resources at the first request and kept for the instance, so a
// later request reads nothing.
TEST_F(TmcCompressor, KeepsItsCodecInformationOnceRead) {
  EXPECT_EQ(ImageCodecGetCodecInfo(codec_, nullptr), Status::BadParameter);
  CodecInfoRecord first;
  ASSERT_OK(ImageCodecGetCodecInfo(codec_, &first));
  CodecInfoRecord again;
  // From here the very next allocation would fail. The request must succeed all the same, and
  // stopping the failure then tells whether anything ran into it.
  standin::StandInFailAfter(standin::Fallible::Allocation, 0);
  EXPECT_OK(ImageCodecGetCodecInfo(codec_, &again));
  EXPECT_FALSE(standin::StandInStopFailing(standin::Fallible::Allocation)) << "the resource was read again";
  EXPECT_EQ(std::memcmp(&first, &again, sizeof first), 0);
}

TEST_F(TmcCompressor, EverySourceFormatComesBackThroughTheDecompressor) {
  using namespace pixel_format;
  // Neither side is a multiple of 16, so each format also passes through the padding, up to 80 x
  // 48.
  const std::vector<Picture> pictures = Clip{.width = 75, .height = 43}.frames(6);
  for (const PixelFormat format : {kArgb, kRgb24, kRgb555, kYuvu}) {
    SCOPED_TRACE(format);
    const CodedVideo video = CompressVideo({.codecType = kTmc,
                                            .spatialQuality = kHighQuality,
                                            .keyFrameRate = 4,
                                            .dataRate = kNoRateLimit,
                                            .sourceFormat = format},
                                           pictures);
    // With a key frame rate of 4, frames 0 and 4 are key frames and the others are predicted.
    EXPECT_THAT(Similarities(video), ElementsAre(0, 128, 128, 128, 0, 128));
    const std::vector<Picture> decoded = DecompressVideo(video);
    // The second frame codes the first picture again to refine it, so decoded frame 1 is measured
    // against picture 0. Every other frame is measured against its own picture.
    for (size_t i = 0; i < pictures.size(); ++i) EXPECT_GT(Psnr(decoded[i], pictures[i == 1 ? 0 : i]), 32);
  }
}

TEST_F(TmcCompressor, WithoutLimitsEveryFrameIsAKeyFrameAtTheFinestQuantiser) {
  const auto compress = [](uint32_t quality) {
    return CompressVideo({.codecType = kTmc, .spatialQuality = quality}, kClip.frames(4));
  };
  const CodedVideo video = compress(kLowQuality);
  // The second frame refines the first.
  EXPECT_THAT(Similarities(video), ElementsAre(0, 128, 0, 0));
  // With no limits given, the spatial quality has no influence: the lowest and the highest give
  // the same bytes.
  EXPECT_TRUE(video.frames == compress(kMaxQuality).frames);

  const Bytes extension = Must(ImageExtension(video.description, kExtension, 1));
  // The first 8 bytes of the extension are the tag SEQH and a four-byte length; the sequence
  // header itself follows them.
  standin::tmc::Decoder decoder(standin::tmc::ReadSequenceHeader(ByteSpan(extension).subspan(8)).value());
  for (const CodedFrame& frame : video.frames) {
    // One decoder takes the frames in order, because frame 1 is predicted and needs the
    // reconstruction of frame 0.
    const auto info = decoder.decode(frame.bytes);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->quantizer, 0);
  }
}

TEST_F(TmcCompressor, KeyFrameThatIsSkippedComesWithTheNextFrame) {
  const CodedVideo video = CompressVideo(
      {.codecType = kTmc, .keyFrameRate = 7, .dataRate = DataRateParams{10, 0, 1000, 7}}, kClip.frames(9));
  // The rate allows 10 bytes for a frame of one second. Frame 7 is due as a key frame but is
  // skipped, so the request has to carry over and make frame 8 the key frame.
  EXPECT_THAT(Similarities(video), ElementsAre(0, 128, 128, 128, 128, 128, 128, 255, 0));
  EXPECT_TRUE(video.frames[7].bytes.empty());
}

// The limits are unsigned to the compressor: a rate, a duration or a key frame rate past 2^31 is a large one.
TEST_F(TmcCompressor, ReadsTheLimitsAsUnsignedCounts) {
  // Codes a single frame and reads its quantiser back from the bytes. A frame that does not decode
  // gives -1, which equals none of the expected values.
  const auto firstQuantizer = [](DataRateParams limits) {
    const CodedVideo video =
        CompressVideo({.codecType = kTmc, .spatialQuality = kLowQuality, .dataRate = limits},
                      Clip{.width = 176, .height = 144}.frames(1));
    const Bytes extension = Must(ImageExtension(video.description, kExtension, 1));
    standin::tmc::Decoder decoder(standin::tmc::ReadSequenceHeader(ByteSpan(extension).subspan(8)).value());
    const auto info = decoder.decode(video.frames.at(0).bytes);
    return info ? info->quantizer : -1;
  };
  // 1250 bytes a second at 10 frames a second: 1000 bits a frame, where the first entry above is 1150, the
  // sixth; were every frame a key frame, the quarter of the rate would give 30.
  EXPECT_EQ(firstQuantizer({1250, 0, 100, -1}), 26);
  // No entry of the table is above the bits of a frame of 0xFFFFFFFF bytes a second, or of one that lasts
  // 0xFFFFFFFF ms, and the quantiser stays 0.
  EXPECT_EQ(firstQuantizer({-1, 0, 100, 30}), 0);
  EXPECT_EQ(firstQuantizer({1250, 0, -1, 30}), 0);
}

TEST_F(TmcCompressor, PreCompressStatesItsNeedsAndLeavesOneSequenceHeader) {
  CompressBandParams params = paramsFor(176, 144, 0, 16);
  // A foreign extension of the same type comes first. It has to stay at index 1, while two rounds
  // of PreCompress leave just one header at index 2 and nothing at index 3.
  ASSERT_OK(AddImageExtension(description_, kExtension, Bytes{'x'}));
  for (int i = 0; i < 2; ++i) ASSERT_OK(ImageCompressorPreCompress(codec_, params));
  EXPECT_THAT(Must(ImageExtension(description_, kExtension, 2)),
              ElementsAre('S', 'E', 'Q', 'H', 0, 0, 0, 2, 0x5D, 0x80));
  EXPECT_FALSE(ImageExtension(description_, kExtension, 3));
  // A format of 0 at 16 bits a pixel makes the component ask for 24. The smallest band is the full
  // height of 144, so a picture comes in one piece, and 176 is already a multiple of 16.
  EXPECT_THAT(
      (std::array{capabilities_.wantedPixelSize, capabilities_.bandMinimum, capabilities_.extendWidth}),
      ElementsAre(24, 144, 0));

  params = paramsFor(175, 143, pixel_format::kYuvs, 16);
  ASSERT_OK(ImageCompressorPreCompress(codec_, params));
  EXPECT_EQ(PixelFormat{params.preferredSourceFormat}, pixel_format::kYuvs);
  // 175 and 143 are each one short of a multiple of 16.
  EXPECT_THAT((std::array{capabilities_.extendWidth, capabilities_.extendHeight}), ElementsAre(1, 1));
}

TEST_F(TmcCompressor, RefusesWhatItCannotCode) {
  struct Case {
    int16_t width, height, pixelSize;
    Status status;
  };
  for (const auto [width, height, pixelSize, status] : {Case{16, 16, 40, Status::UnsupportedSource},
                                                        {4096, 16, 32, Status::UnsupportedSource},
                                                        {16, 4096, 32, Status::UnsupportedSource},
                                                        {0, 16, 32, Status::BadParameter},
                                                        {16, 0, 32, Status::BadParameter}}) {
    CompressBandParams params = paramsFor(width, height, 0, pixelSize);
    EXPECT_EQ(ImageCompressorPreCompress(codec_, params), status);
    // After a refused PreCompress there is no sequence to code into, so compressing fails with
    // BadParameter whatever the reason for the refusal was.
    EXPECT_EQ(ImageCompressorBandCompress(codec_, params), Status::BadParameter);
  }

  CompressBandParams params = paramsFor(16, 16, pixel_format::kBgra, 32);
  // PreCompress lets this pixel format pass; only compressing, which has to read the pixels,
  // refuses it.
  ASSERT_OK(ImageCompressorPreCompress(codec_, params));
  EXPECT_EQ(ImageCompressorBandCompress(codec_, params), Status::UnsupportedSource);

  // Two bytes a pixel would hold no frame of a single pixel; the frame is given what its macroblock needs.
  const OwnedWorld pixel = WorldWith(NoisePicture(1, 1));
  EXPECT_OK(Must(VideoCompressor::Begin({.codecType = kTmc}, pixel)).compress(pixel).status());
  const Rect bounds = Rect::OfSize(1, 1);
  int32_t size = 0;
  EXPECT_OK(ImageCompressorGetMaxCompressionSize(codec_, nullptr, &bounds, 24, 0, &size));
  EXPECT_GE(size, 12 + 3) << "the flattest frame and the writer's margin";
}

TEST_F(TmcCompressor, RowBytesDoNotChangeTheFrame) {
  // Exactly enough for the largest case, 32 rows of 32 pixels at 4 bytes. The smaller cases use
  // the beginning.
  const Bytes samples = Random().bytes(32 * 32 * 4);
  const auto compress = [&](int16_t side, PixelFormat format, int16_t pixelSize, int rowBytes) {
    const bool planar = pixelSize == 8;
    Bytes pixels(2 * side * rowBytes);
    // Writes `side` rows of `count` samples, `stride` bytes apart, and leaves the gaps at zero.
    // With a count of 88 and a stride of 0x4010, sample 90 lands in row 1 at column 2, byte 16402.
    const auto layOut = [&](int start, int stride, int count) {
      for (int i = 0; i < side * count; ++i) pixels[start + i / count * stride + i % count] = samples[i] / 8;
    };
    layOut(0, rowBytes, side * pixelSize / 8);
    // The two chroma planes lie one behind the other after the luma, each with half the rows at
    // half the stride. As `side` rows of half the width they can be laid out in one go.
    if (planar) layOut(side * rowBytes, rowBytes / 2, side / 2);

    CompressBandParams params = paramsFor(side, side, format, pixelSize);
    params.source.baseAddress = pixels.data();
    HostSetPixelMapRowBytes(params.source, rowBytes);
    EXPECT_OK(ImageCompressorPreCompress(codec_, params));
    EXPECT_OK(ImageCompressorBandCompress(codec_, params));
    const uint32_t size = ImageDescriptionOf(description_).dataSize;
    EXPECT_EQ(params.bufferSize, int32_t(size)) << "the buffer size comes back as the frame's bytes";
    EXPECT_LT(params.bufferSize, 2 * side * side);
    // Copied out because the next compression writes into the same output buffer.
    return Bytes(output_.begin(), output_.begin() + size);
  };
  // 32 is made of whole macroblocks, while 22 has to be padded to 32, so both ways of reading the
  // source meet the longer rows.
  for (const int16_t side : {32, 22}) {
    EXPECT_EQ(compress(side, "syuv"_4cc, 8, side), compress(side, "syuv"_4cc, 8, 48));
    EXPECT_EQ(compress(side, 0, 32, 4 * side), compress(side, 0, 32, 0x4010));
  }
}

TEST_F(TmcCompressor, ReportsProgressAndKeepsToASmallBuffer) {
  Picture picture = kClip.frame(0);
  std::vector<ProgressPhase> phases;
  CompressBandParams params = paramsFor(kClip.width, kClip.height, 0, 32);
  params.source.baseAddress = picture.argb.data();
  HostSetPixelMapRowBytes(params.source, picture.rowBytes());
  params.progress.refCon = &phases;
  // A lambda without captures can serve as a plain function pointer, so the list of phases has to
  // travel through refCon.
  params.progress.proc = [](ProgressPhase phase, Fixed, RefCon seen) -> ShortStatus {
    static_cast<std::vector<ProgressPhase>*>(seen)->push_back(phase);
    return Status::Ok;
  };
  ASSERT_OK(ImageCompressorPreCompress(codec_, params));
  EXPECT_OK(ImageCompressorBandCompress(codec_, params));

  Bytes small(8);
  params.data = small.data();
  params.bufferSize = 8;
  EXPECT_EQ(ImageCompressorBandCompress(codec_, params), Status::BadParameter);
  // The first frame opens and closes. The one that does not fit into 8 bytes opens but reports no
  // close.
  EXPECT_THAT(phases, ElementsAre(ProgressPhase::Open, ProgressPhase::Close, ProgressPhase::Open));
}

// A sequence has no reference to predict from, so its first frame is a key frame even when no one asks.
TEST_F(TmcCompressor, EverySequenceBeginsWithAKeyFrame) {
  Picture picture = kClip.frame(0);
  CompressBandParams params = paramsFor(kClip.width, kClip.height, 0, 32);
  params.source.baseAddress = picture.argb.data();
  HostSetPixelMapRowBytes(params.source, picture.rowBytes());
  const DataRateParams limits{100000, 0, 100, 30};
  // Only the address is kept, so the limits have to outlive the compress calls below.
  params.dataRate = &limits;
  params.temporalQuality = kNormalQuality;
  std::vector<Fixed> similarities;
  for (int sequence = 0; sequence < 2; ++sequence) {
    // Each PreCompress starts a new sequence on the same instance and has to forget the reference
    // of the one before, or the third frame would come out predicted.
    ASSERT_OK(ImageCompressorPreCompress(codec_, params));
    for (int frame = 0; frame < 2; ++frame) {
      // Compressing leaves the frame's size here, which would otherwise be taken as the room for
      // the next frame.
      params.bufferSize = 0;
      ASSERT_OK(ImageCompressorBandCompress(codec_, params));
      similarities.push_back(params.similarity);
    }
  }
  // The parameters hold the similarity as a 16.16 fixed-point number: 0x800000 is 128.
  EXPECT_THAT(similarities, ElementsAre(0, 0x800000, 0, 0x800000));
}

TEST_F(TmcCompressor, SettingsShowWhatFramesAskedForUntilTheyAreSet) {
  const Bytes defaults = settings();
  ASSERT_EQ(defaults.size(), 930u);
  Bytes expected(930);
  for (const auto& [offset, value] : {std::pair{0, 930},
                                      {8, 1425},
                                      {12, 1},
                                      {16, 1},
                                      {24, 1},
                                      {28, 2},
                                      {32, 1},
                                      {36, 50},
                                      {40, 1},
                                      {308, 0x40A00000},
                                      {316, 1},
                                      {336, 0x40440000},
                                      {638, 255},
                                      {640, 1},
                                      {650, 10},
                                      {654, 50},
                                      {656, 3}}) {
    // Each store writes four bytes and some offsets are only two apart, so the ascending order
    // matters. The store at 638 covers 638 to 641, and the one at 640 then replaces its upper
    // half; the other way round, the 1 at 640 would be lost.
    StoreLittle<int32_t>(&expected[offset], value);
  }
  EXPECT_EQ(defaults, expected);

  // An empty handle, one too short, and one of the right length whose first field is not 930.
  for (const Bytes& given : {Bytes{}, Bytes{1, 2}, Bytes(930, 7)}) {
    // Runs on the fixture's own instance, so what the frame asked for remains visible in its
    // settings: the packet size of 600 appears as 588, which is 12 less.
    CompressVideo({.codecType = kTmc, .codec = codec_, .callFlags = kLiveCompression, .packetSize = 600},
                  kClip.frames(1));
    EXPECT_THAT(
        (std::array{settingAt(4), settingAt(8), settingAt(304), settingAt(16), settingAt(24), settingAt(28)}),
        ElementsAre(1, 588, 1, 0, 0, 0));
    const OwnedHandle handle = Must(NewHandleFrom(given));
    EXPECT_OK(ImageCompressorSetSettings(codec_, handle));
    // Even bytes that are no valid record end the influence of the frame and bring the defaults
    // back.
    EXPECT_EQ(settings(), defaults);
  }
}

TEST_F(TmcCompressor, SettingsRequestsAnswerAFailedResize) {
  const OwnedHandle handle = Must(NewHandle());
  standin::StandInFailAfter(standin::Fallible::Allocation, 0);
  EXPECT_EQ(ImageCompressorGetSettings(codec_, handle), Status::OutOfMemory);
  standin::StandInFailAfter(standin::Fallible::Allocation, 0);
  EXPECT_EQ(ImageCompressorRequestSettings(codec_, handle, nullptr, nullptr), Status::OutOfMemory);
  EXPECT_EQ(ImageCompressorGetSettings(codec_, nullptr), Status::BadParameter);
}

TEST_F(TmcCompressor, DialogShowsTheDefaultsAndEndsOnlyWithOk) {
  DialogScript script;
  // Item 2 must leave the dialog open, since the check after it still reads the items.
  script.click(2).check([](const DialogView& dialog) {
    std::vector<std::string> values;
    for (const int16_t item : {1, 4, 6, 8, 12, 14, 16, 18, 20, 22, 30}) values.push_back(dialog[item].text);
    EXPECT_THAT(values, ElementsAre("OK", "On", "Off", "Off", "0", "On", "On", "50", "Off", "Off", "Off"));
    EXPECT_EQ(dialog[15].text, "Decoder hint:");
    EXPECT_EQ(dialog.textDrawnIn(27), "Version 3.20.301");
  });
  // One OK for each of the two requests below; the click and the check belong to the first.
  script.ok().ok();
  // Neither a handle too short for a record nor one that only begins like one is taken for a record.
  Bytes sizeOnly(4);
  // The right length in the first field, but with none of the record behind it.
  StoreLittle<uint32_t>(sizeOnly.data(), 930);
  for (const OwnedHandle& handle : {Must(NewHandle(2)), Must(NewHandleFrom(sizeOnly))}) {
    EXPECT_OK(ImageCompressorRequestSettings(codec_, handle, nullptr, nullptr));
    // Whatever the handle held before, it comes back resized and filled with the record that the
    // instance now uses.
    EXPECT_THAT(settings(), testing::ElementsAreArray(BytesOf(handle)));
  }
}

}  // namespace
}  // namespace kv::test
