// The 'TVQ1' compressor as a client sees it, through the host.
#include "host/resources.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

constexpr FourCC kTvq = "TVQ1"_4cc;
constexpr Clip kClip{.width = 80, .height = 64};
// Byte offsets into the settings record. The mask tells which fields a caller wants taken over.
constexpr size_t kMask = 12, kFastMode = 588;

// Builds the settings record as the compressor itself gives it back: 624 bytes, little-endian,
// zero wherever no field is listed. The defaults of both arguments make it the record of a fresh
// instance.
Bytes Record(uint32_t mask = 0, uint32_t fastMode = 0) {
  Bytes record(624);
  const std::pair<size_t, uint32_t> fields[] = {{0, kTvq},  {4, 0x0002000C},
                                                {8, 624},   {kMask, mask},
                                                {16, 50},   {20, 1},
                                                {28, 1},    {292, 17},
                                                {304, 3},   {308, 50},
                                                {312, 5},   {596, 0x40A00000},
                                                {600, 100}, {kFastMode, fastMode}};
  for (const auto& [offset, value] : fields) StoreLittle<uint32_t>(&record[offset], value);
  return record;
}

std::vector<bool> KeyFlags(const CodedVideo& video) {
  std::vector<bool> flags;
  for (const CodedFrame& frame : video.frames) flags.push_back(frame.isKey());
  return flags;
}

// Holds one open instance for each test, together with the buffers that the call parameters point
// into. The members must outlive the call, which is why they are not locals of paramsFor.
class TvqCompressor : public HostTest {
 protected:
  // Parameters for calling the component without the host in between.
  CompressBandParams paramsFor(int16_t width, int16_t height, int16_t depth = 24) {
    // A new call replaces the description and the picture, so parameters from an earlier call must
    // not be used after it.
    description_ =
        Must(NewImageDescription({.codecType = kTvq, .width = width, .height = height, .depth = depth}));
    picture_ = NoisePicture(width, height);
    CompressBandParams params{
        .description = description_,
        .data = output_.data(),
        .capabilities = &capabilities_,
        .source = {
            .baseAddress = picture_.argb.data(), .bounds = Rect::OfSize(width, height), .pixelSize = 32}};
    HostSetPixelMapRowBytes(params.source, picture_.rowBytes());
    return params;
  }

  Bytes settings() {
    // Larger than the record on purpose: comparing the result with the 624 bytes of Record also
    // shows that the handle is resized to fit.
    const OwnedHandle handle = Must(NewHandle(700));
    EXPECT_OK(ImageCompressorGetSettings(codec_, handle));
    return {BytesOf(handle).begin(), BytesOf(handle).end()};
  }

  Status set(const Bytes& record) {
    // The temporary handle lives until the call has returned, so the instance cannot rely on it
    // afterwards.
    return ImageCompressorSetSettings(codec_, Must(NewHandleFrom(record)).get());
  }

  const OwnedComponent codec_ = Must(OpenDefault(kImageCompressorType, kTvq));
  OwnedHandle description_;
  Picture picture_;
  CodecCapabilityRecord capabilities_{};
  Bytes output_ = Bytes(1 << 16);
};

TEST_F(TvqCompressor, AnswersItsSelectorsAndNoOthers) {
  std::vector<int> served;
  // The range runs past both ends of what is served, so a selector answered by mistake shows up as
  // an extra entry.
  for (int16_t selector = -8; selector < 520; ++selector) {
    if (ComponentCanDo(codec_, selector)) served.push_back(selector);
  }
  EXPECT_THAT(served, ElementsAre(-4, -3, -2, -1, 0, 1, 2, 3, 4, 7, 11, 12, 13, 26));
  EXPECT_EQ(ImageCompressorGetSettingsAsText(codec_, nullptr), Status::BadSelector);
  EXPECT_EQ(ComponentVersion(codec_), 0x0002000C);

  CodecInfoRecord info;
  EXPECT_OK(ImageCodecGetCodecInfo(codec_, &info));
  EXPECT_EQ(info.typeName.view(), "TVQ");
  EXPECT_EQ(ImageCodecGetCodecInfo(codec_, nullptr), Status::BadParameter);

  for (const auto& [bounds, bytes] :
       {std::pair{Rect::OfSize(160, 120), 20643}, {Rect::OfSize(176, 144), 26178}}) {
    int32_t size = 0;
    EXPECT_OK(ImageCompressorGetMaxCompressionSize(codec_, nullptr, &bounds, 24, 0, &size));
    EXPECT_EQ(size, bytes);
  }
  // Spatial quality is brought to a whole percentage and back. 300 of 1024 is 29.3, taken as 29,
  // which gives 297; 1023 is 99.9, taken as 100, which gives 1024. Temporal quality becomes 1023
  // and the time 0 whatever was passed in.
  for (const auto& [asked, given] : {std::pair{512u, 512u}, {300, 297}, {1023, 1024}}) {
    uint32_t spatial = asked, temporal = 5, time = 9;
    EXPECT_OK(ImageCompressorGetCompressionTime(codec_, nullptr, nullptr, 24, &spatial, &temporal, &time));
    EXPECT_THAT((std::array{spatial, temporal, time}), ElementsAre(given, 1023, 0));
  }
}

// The codec information is read once for all the instances, and read again only after the last has gone.
TEST_F(HostTest, TvqReadsItsCodecInformationOnceForAllItsInstances) {
  // The test uses the plain host fixture, as TvqCompressor would keep an instance of its own open
  // and the count would not get down to none.
  const auto open = [] { return Must(OpenDefault(kImageCompressorType, kTvq)); };
  const auto typeName = [](ComponentInstance codec) {
    CodecInfoRecord info;
    EXPECT_OK(ImageCodecGetCodecInfo(codec, &info));
    return std::string(info.typeName.view());
  };
  for (int round = 0; round < 2; ++round) {
    // A new log for each round, so finding one read in the second round means that closing the
    // last instance dropped what the first round had read.
    HostCallLog log;
    OwnedComponent first = open();
    EXPECT_EQ(log.of(HostGetComponentResource).size(), 1u);
    void* const shared = HostGetComponentSharedValue(first);
    EXPECT_NE(shared, nullptr);
    {
      const OwnedComponent second = open();
      EXPECT_EQ(log.of(HostGetComponentResource).size(), 1u) << "not read again";
      EXPECT_EQ(HostGetComponentSharedValue(second), shared);
      EXPECT_EQ(typeName(second), "TVQ");
    }
    EXPECT_EQ(typeName(first), "TVQ") << "the first instance still holds it";
    // Closes the last instance before the next round opens its first.
    first.reset();
  }
}

TEST_F(TvqCompressor, EverySourceFormatComesBackThroughTheDecompressor) {
  using namespace pixel_format;
  // Neither 75 nor 43 is a multiple of 4 or 16, so every format also goes through the padding at
  // the edges.
  const std::vector<Picture> pictures = Clip{.width = 75, .height = 43}.frames(4);
  for (const auto& [format, depth] : {std::pair{kArgb, 24}, {kRgb24, 32}, {kRgb555, 16}, {kYuvu, 24}}) {
    SCOPED_TRACE(format);
    const CodedVideo video = CompressVideo({.codecType = kTvq,
                                            .depth = static_cast<int16_t>(depth),
                                            .spatialQuality = kHighQuality,
                                            .keyFrameRate = 3,
                                            .sourceFormat = format},
                                           pictures);
    // A key frame rate of 3 makes frames 0 and 3 key frames.
    EXPECT_THAT(KeyFlags(video), ElementsAre(true, false, false, true));
    EXPECT_GT(MeanPsnr(DecompressVideo(video), pictures), 31);
  }
}

TEST_F(TvqCompressor, TakesQualityRateAndKeyFramesFromTheCaller) {
  const auto compress = [](VideoCoding coding) {
    coding.codecType = kTvq;
    return CompressVideo(coding, kClip.frames(3));
  };
  EXPECT_LT(3 * compress({.spatialQuality = kLowQuality}).totalBytes(),
            compress({.spatialQuality = kMaxQuality}).totalBytes());
  // A temporal quality of 0 turns every frame into a key frame.
  EXPECT_THAT(KeyFlags(compress({.temporalQuality = 0})), ElementsAre(true, true, true));
  // The last member is a key frame interval: 2 gives key frames 0 and 2, even with no rate set.
  EXPECT_THAT(KeyFlags(compress({.dataRate = DataRateParams{0, 0, 0, 2}})), ElementsAre(true, false, true));

  const auto atRate = [&](int32_t rate, int32_t duration) {
    return compress({.dataRate = DataRateParams{rate, 0, duration, 30}});
  };
  // Equal output means equal budgets for a frame. That fits a missing duration counting as 100,
  // since 4000 x 100 = 8000 x 50.
  EXPECT_EQ(atRate(4000, 0).frames, atRate(8000, 50).frames);
  // Twenty times the rate has to show as more than twice the bytes. The margin is wide because a
  // rate is a target and not an exact size.
  EXPECT_LT(2 * atRate(1000, 100).totalBytes(), atRate(20000, 100).totalBytes());
}

TEST_F(TvqCompressor, PreCompressStatesItsNeeds) {
  // Depths under 24 ask for 24-bit pixels, the others for 32. A size of 161 by 122 is no multiple
  // of 4, so it must be extended by 3 and 2, to 164 by 124. The least band is then 124, the whole
  // extended height.
  for (const auto& [depth, pixelSize] : {std::pair{0, 24}, {8, 24}, {16, 24}, {24, 32}, {32, 32}}) {
    CompressBandParams params = paramsFor(161, 122, depth);
    // The format is offered back as the preferred one for YUV at depth 16, while the other depths
    // state no preference.
    params.source.pixelFormat = depth == 16 ? pixel_format::kYuvs : pixel_format::kArgb;
    ASSERT_OK(ImageCompressorPreCompress(codec_, params));
    EXPECT_EQ(PixelFormat{params.preferredSourceFormat}, depth == 16 ? pixel_format::kYuvs : 0);
    EXPECT_EQ(uint32_t{capabilities_.flags}, 0x2000000u);
    EXPECT_THAT((std::array{capabilities_.wantedPixelSize, capabilities_.extendWidth,
                            capabilities_.extendHeight, capabilities_.bandMinimum}),
                ElementsAre(pixelSize, 3, 2, 124));
  }
}

TEST_F(TvqCompressor, RefusesWhatItCannotCode) {
  struct Case {
    int16_t width, height, depth, pixelSize;
    PixelFormat format;
    Status preCompress, band;
  };
  using enum Status;
  // The two calls check different things. PreCompress refuses a depth of 1 and an empty size, but
  // lets a side of 2048 or an unusable pixel layout through, and the band call then refuses those.
  for (const Case& c : {Case{16, 16, 1, 32, 0, UnsupportedSource, BadParameter},
                        {0, 16, 24, 32, 0, BadParameter, BadParameter},
                        {2048, 4, 24, 32, 0, Ok, UnsupportedSource},
                        {4, 2048, 24, 32, 0, Ok, UnsupportedSource},
                        {16, 16, 16, 16, 0, Ok, UnsupportedSource},
                        {16, 16, 24, 32, pixel_format::kBgra, Ok, UnsupportedSource},
                        {16, 16, 8, 8, 0, Ok, BadParameter}}) {
    CompressBandParams params = paramsFor(c.width, c.height, c.depth);
    params.source.pixelSize = c.pixelSize;
    params.source.pixelFormat = c.format;
    EXPECT_EQ(ImageCompressorPreCompress(codec_, params), c.preCompress);
    // Called even where PreCompress has failed, so the band call has to do its own checking and
    // may not count on an earlier refusal.
    EXPECT_EQ(ImageCompressorBandCompress(codec_, params), c.band);
  }
}

TEST_F(TvqCompressor, ReportsSizeAlwaysAndClosesProgressOnlyOnSuccess) {
  std::vector<ProgressPhase> phases;
  CompressBandParams params = paramsFor(32, 32);
  params.progress.refCon = &phases;
  // Without captures the lambda can serve as a plain function pointer, so the list of phases
  // travels through refCon. It asks to abort each time, and the compression below still succeeds:
  // its answer is not acted on.
  params.progress.proc = [](ProgressPhase phase, Fixed, RefCon seen) -> ShortStatus {
    static_cast<std::vector<ProgressPhase>*>(seen)->push_back(phase);
    return Status::CodecAborted;
  };
  ASSERT_OK(ImageCompressorPreCompress(codec_, params));
  // A stale size must be replaced by the new one, which also has to appear in the image
  // description.
  params.bufferSize = 4;  // left from an earlier frame
  EXPECT_OK(ImageCompressorBandCompress(codec_, params));
  EXPECT_GT(int32_t{params.bufferSize}, 4);
  EXPECT_EQ(static_cast<uint32_t>(params.bufferSize), uint32_t{ImageDescriptionOf(description_).dataSize});

  // One row fewer than the description states is refused.
  params.source.bounds = Rect::OfSize(32, 31);
  EXPECT_EQ(ImageCompressorBandCompress(codec_, params), Status::BadParameter);
  // The first call opens and closes. The refused one adds an Open without a Close, so the bounds
  // are checked after progress has started.
  EXPECT_THAT(phases, ElementsAre(ProgressPhase::Open, ProgressPhase::Close, ProgressPhase::Open));
}

TEST_F(TvqCompressor, SettingsChangeFastModeAlone) {
  EXPECT_EQ(settings(), Record());
  // 0x4000 is the mask bit of fast mode, and 0x3FFFFE covers bits 1 to 21, that one included. The
  // last two records would turn fast mode off if they were accepted, so fast mode staying on
  // proves that nothing was taken from them.
  Bytes otherField = Record(0x3FFFFE, 0), otherType = Record(0x4000), cutShort = Record(0x4000);
  otherField[16] = 9;
  otherType[0] ^= 1;
  cutShort.pop_back();
  struct Case {
    Bytes record;
    Status status;
    bool staysFast;
  };
  using enum Status;
  // An empty record, a mask of 0 and a mask of 1 alone all restore the defaults, even when the
  // record has fast mode set. Other masks change just what they name, so 2 leaves fast mode on.
  // Bit 0 together with another bit, or a bit above 21, is refused.
  for (const auto& [record, status, staysFast] : {Case{{}, Ok, false},
                                                  {Record(1, 1), Ok, false},
                                                  {Record(), Ok, false},
                                                  {otherField, Ok, false},
                                                  {Record(2), Ok, true},
                                                  {Record(3), BadParameter, true},
                                                  {Record(0x400000), BadParameter, true},
                                                  {otherType, BadParameter, true},
                                                  {cutShort, BadParameter, true}}) {
    // Fast mode is switched on again before each case, so that a reset and a refusal can be told
    // apart.
    ASSERT_OK(set(Record(0x4000, 1)));
    EXPECT_EQ(set(record), status);
    EXPECT_EQ(settings(), Record(0, staysFast));
  }

  // The handle is kept here because the call writes to it: of the mask 0x4002 only 0x4000 is left,
  // the bit of the field whose value 2 was refused.
  const OwnedHandle refused = Must(NewHandleFrom(Record(0x4002, 2)));
  EXPECT_EQ(ImageCompressorSetSettings(codec_, refused), BadParameter);
  EXPECT_THAT(Record(0x4000, 2), testing::ElementsAreArray(BytesOf(refused)));

  // Passing the open instance makes its settings count. The coded frames must differ between the
  // modes, so the setting reaches the encoder and is not merely stored.
  const auto compress = [&] { return CompressVideo({.codecType = kTvq, .codec = codec_}, kClip.frames(1)); };
  const CodedVideo fast = compress();
  ASSERT_OK(set({}));
  EXPECT_NE(fast.frames, compress().frames);

  // Neither asks more of a handle than the host does: a null one has no size to set and no bytes to take.
  EXPECT_EQ(ImageCompressorGetSettings(codec_, nullptr), Status::NullHandle);
  ASSERT_OK(set(Record(0x4000, 1)));
  // Setting from a null handle acts like an empty record and clears the fast mode set just before.
  EXPECT_OK(ImageCompressorSetSettings(codec_, nullptr));
  EXPECT_EQ(settings(), Record());
}

TEST_F(TvqCompressor, DialogEndsOnlyWithOkAndMarksTheRecord) {
  ASSERT_OK(set(Record(0, 1)));
  DialogScript script;
  // Item 2 is clicked before OK to show that it does not end the dialog, which is why
  // HostRunModalDialog appears twice in the order checked below.
  script.click(2).check([](const DialogView& dialog) {
    EXPECT_EQ(dialog[1].text, "OK");
    EXPECT_EQ(dialog[7].text + dialog[8].text, "Scene-change detection:On");
    for (int16_t item = 5; item <= 28; ++item) EXPECT_NE(dialog[item].text, "") << item;
    EXPECT_EQ(dialog.textDrawnIn(29), "Version 2.11.305");
  });
  script.ok();
  // Two bytes are far too few for the record, so the call has to resize the handle.
  const OwnedHandle handle = Must(NewHandle(2));
  HostCallLog log;
  EXPECT_OK(ImageCompressorRequestSettings(codec_, handle, nullptr, nullptr));
  log.stop();
  // The returned record is marked with all the mask bits that setting accepts, so a client can
  // hand it straight back. The instance's own settings still read with a mask of 0.
  EXPECT_THAT(Record(0x3FFFFE, 1), testing::ElementsAreArray(BytesOf(handle)));
  EXPECT_EQ(settings(), Record(0, 1));

  // The dialog is made the port, shown once and run until OK; then it goes, the resource file is given
  // back, and last the port. Item 2 is no cancel item.
  EXPECT_EQ(log.order(HostSetDialogDefaultItem, HostShowWindow, HostRunModalDialog, HostDisposeDialog),
            (std::vector{0, 1, 2, 2, 3}));
  EXPECT_TRUE(log.of(HostSetDialogCancelItem).empty());
  const std::vector<int> ending =
      log.order(HostDisposeDialog, HostSetCurrentResourceFile, HostSetGraphicsPort);
  // Counted from the end, as the resource file and the port may also be set earlier in the run.
  EXPECT_THAT(std::vector(ending.end() - 3, ending.end()), ElementsAre(0, 1, 2));
  EXPECT_EQ(log.find(HostSetGraphicsPort), log.find(HostSetDialogDefaultItem) - 1);

  EXPECT_EQ(ImageCompressorRequestSettings(codec_, nullptr, nullptr, nullptr), Status::BadParameter);
  // Made before allocations start to fail, so the failure falls inside the request and not on the
  // handle itself.
  const OwnedHandle empty = Must(NewHandle());
  standin::StandInFailAfter(standin::Fallible::Allocation, 0);
  EXPECT_EQ(ImageCompressorRequestSettings(codec_, empty, nullptr, nullptr), Status::OutOfMemory);
}

}  // namespace
}  // namespace kv::test
