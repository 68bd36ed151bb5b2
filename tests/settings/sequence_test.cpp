// Sequences through the image component.
#include "settings_fixture.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;

// The -1 defaults cannot be taken for a real size or sync flag. A refused call leaves the outputs
// at their earlier values, so tests of refusals look at the status alone.
struct Output {
  int32_t size = -1;
  int16_t notSync = -1;
  bool hasData = false;
  Status status = Status::Ok;

  bool operator==(const Output&) const = default;
};

constexpr Output kKeyFrame{CodecScript::kKeyFrameSize, 0, true};

class Sequence : public SettingsTest {
 protected:
  // The codec field stays empty, so the component has to pick one itself. A key frame rate of 0
  // keeps forced key frames out of the scripts.
  Sequence() {
    AddCodec();
    Must(SetSetting(image, kSpatialSetting, {kScriptedType, {}, 24, kNormalQuality}));
    Must(SetSetting(image, kTemporalSetting, {kNormalQuality, FixedFromInt(20), 0}));
  }

  Status begin() { return StdCompressionCompressSequenceBegin(image, pixels, nullptr, &description); }

  Output frame() {
    const Status status = StdCompressionCompressSequenceFrame(image, pixels, nullptr, &data, &size, &notSync);
    return {size, notSync, data != nullptr, status};
  }

  // The callback reads the fixture's members at the moment of completion, so the outputs must be
  // filled in before it is called. A null rectangle means the whole picture.
  Status startAsync(const Rect* rect = nullptr) {
    const CodecCompletion completion{
        [](ShortStatus result, int16_t flags, RefCon refCon) {
          auto& self = *static_cast<Sequence*>(refCon);
          EXPECT_EQ(flags, kSourceDone | kDestinationDone);
          self.completed.push_back({self.size, self.notSync, self.data != nullptr, result});
        },
        this};
    return StdCompressionCompressSequenceFrameAsync(image, pixels, rect, &data, &size, &notSync, &completion);
  }

  // Every way in which a frame can end.
  std::vector<Output> scriptEveryOutcome() {
    Must(SetSetting(image, kKeyFrameSimilaritySetting, 128));
    Must(StdCompressionSetCompressFlags(image, kDropIdenticalFrames));
    // The opening key frame uses no entry. Then, in order: similarity 128 just reaches the
    // threshold and stays a difference frame; 255 counts as identical and is dropped without data;
    // 40 is below 128 and is compressed again as a key frame; the last fails and leaves size and
    // data empty.
    script.frames = {{100, 128}, {10, 255}, {700, 40}, {100, 128, Status::BadCodecData}};
    return {kKeyFrame, {100, 1, true}, {0, 1, false}, kKeyFrame, {0, 0, false, Status::BadCodecData}};
  }

  OwnedWorld world = WorldWith(FlatPicture(16, 16, 1, 2, 3));
  PixelMapHandle pixels = HostGetOffscreenWorldPixelMap(world);
  Handle description = nullptr;
  Handle data = nullptr;
  int32_t size = 0;
  int16_t notSync = 0;
  std::vector<Output> completed;
  // Declared last, so it closes first: a frame still pending then completes into members that
  // exist.
  OwnedComponent image = Open(kStdImageSubtype);
};

TEST_F(Sequence, DropsAndRecompressesFrames) {
  const std::vector<Output> expected = scriptEveryOutcome();
  ASSERT_OK(begin());
  for (const Output& output : expected) EXPECT_EQ(frame(), output);
}

TEST_F(Sequence, DoesTheSameWithACompletionProcedureAndFinishesBeforeItEnds) {
  const std::vector<Output> expected = scriptEveryOutcome();
  ASSERT_OK(begin());
  // Starting a frame finishes the one before it, so after start number i there are i completions.
  // The last one comes from ending the sequence.
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_OK(startAsync());
    EXPECT_EQ(completed.size(), i);
  }
  ASSERT_OK(StdCompressionCompressSequenceEnd(image));
  EXPECT_EQ(completed, expected);
}

TEST_F(Sequence, RecompressionWaitsForIdleOrForTheClose) {
  Must(SetSetting(image, kKeyFrameSimilaritySetting, 128));
  script.frames = {{700, 40}, {700, 40}};
  ASSERT_OK(begin());
  frame();
  const ImageSequence sequence = SettingOr(image, kSequenceSetting);
  ASSERT_OK(startAsync());
  // Polling completes the first compression, but its similarity of 40 calls for another one. That
  // is not begun from within the poll; it waits for the idle call below.
  Must(HostPollImageSequence(sequence));
  Must(HostPollImageSequence(sequence));
  EXPECT_THAT(completed, ElementsAre());
  Must(StdCompressionAsyncIdle(image));
  Must(HostPollImageSequence(sequence));
  EXPECT_THAT(completed, ElementsAre(kKeyFrame));

  ASSERT_OK(startAsync());
  // Closing takes over both steps, the idle and the wait, so the second completion still arrives.
  image.reset();
  EXPECT_THAT(completed, ElementsAre(kKeyFrame, kKeyFrame));
}

TEST_F(Sequence, ARefusedFrameLeavesNothingPending) {
  EXPECT_EQ(frame().status, Status::BadParameter);
  ASSERT_OK(begin());
  EXPECT_EQ(begin(), Status::BadParameter);
  // Lies wholly outside the 16 by 16 picture.
  const Rect outside = Rect::At(100, 100, 16, 16);
  EXPECT_EQ(startAsync(&outside), Status::BadParameter);
  // The refused start does not count as a frame, so this is still the first one and a key frame.
  EXPECT_EQ(frame(), kKeyFrame);
  EXPECT_THAT(completed, ElementsAre());
}

TEST_F(Sequence, TellsTheCodecHowFarTheLastSecondIsOffTheRate) {
  // Returns what the codec was told for the last frame, before that frame's own size is known. The
  // key frame rate of 1000 is above the largest count, so just the opening frame is a key frame.
  const auto run = [&](Fixed frameRate, int32_t duration, uint32_t frameSize, size_t count) {
    Must(SetSetting(image, kTemporalSetting, {kNormalQuality, frameRate, 1000}));
    Must(SetSetting(image, kDataRateSetting, {18000, duration, 100, 200}));
    script.frames.assign(count, {frameSize});
    script.rates.clear();
    Must(begin());
    for (size_t i = 0; i < count; ++i) Must(frame().status);
    Must(StdCompressionCompressSequenceEnd(image));
    return script.rates.back();
  };
  const DataRateParams first = run(FixedFromInt(15), 0, 0, 1);
  // 1000 / 15 gives 67 ms after rounding.
  EXPECT_THAT((std::bit_cast<std::array<int32_t, 6>>(first)), ElementsAre(18000, 0, 67, 1000, 100, 200));
  EXPECT_EQ(run(0, 0, 0, 1).frameDuration, 83);

  // At 50 ms a frame may take 900 bytes, as the key frame does.
  EXPECT_EQ(run(FixedFromInt(20), 0, 900, 40).dataOverrun, 0);
  // Four frames came before the last: 900 for the key frame and 3 * 1000, against 4 * 900 allowed,
  // is 300 too many.
  EXPECT_EQ(run(0, 50, 1000, 5).dataOverrun, 300);
  // Just the last second counts: 20 frames of 1000 against 18000.
  EXPECT_EQ(run(0, 50, 1000, 40).dataOverrun, 2000);
  // Three frames and a third of one; and more frames than the history has entries.
  EXPECT_EQ(run(0, 300, 6000, 10).dataOverrun, 2000);
  // A second holds 100 frames of 100 bytes, 8000 under the rate; a negative value means room to
  // spare.
  EXPECT_EQ(run(0, 10, 100, 400).dataOverrun, -8000);
}

TEST_F(Sequence, UsesTheMakersCodecWithItsOwnSettings) {
  AddCodec("want"_4cc);
  AddCodec("othr"_4cc);
  Must(SetSetting(image, kCodecManufacturerSetting, "want"_4cc));
  Must(SetSetting(image, kCodecSettingsSetting, Must(NewHandleFrom(Hex("'own'"))).get()));
  ASSERT_OK(begin());
  EXPECT_EQ(frame(), kKeyFrame);
  EXPECT_EQ(script.makerOfLastFrame, "want"_4cc);
  EXPECT_EQ(script.settingsOfLastFrame, Hex("'own'"));
}

TEST_F(Sequence, OnlyTheReorderingCodecIsLimitedToOneFrame) {
  AddCodec("test"_4cc, "avc1"_4cc);
  script.frames.resize(1);
  for (const FourCC type : {"avc1"_4cc, kScriptedType}) {
    Must(SetSetting(image, kSpatialSetting, {type, {}, 24, kNormalQuality}));
    ASSERT_OK(begin());
    EXPECT_OK(frame().status);
    // The refusal comes at the second frame, not at the start, and the sequence can still be ended
    // properly.
    EXPECT_EQ(frame().status, type == kScriptedType ? Status::Ok : Status::CodecError);
    ASSERT_OK(StdCompressionCompressSequenceEnd(image));
  }
}

TEST_F(Sequence, AVectorQuantizedSequenceDecodesAndKeepsNearItsRate) {
  constexpr int32_t kRate = 40000;
  // 20 pictures at 20 a second last one second, so their total size can be compared with the rate
  // directly.
  const std::vector<Picture> pictures = Clip{.width = 160, .height = 120}.frames(20);
  Must(SetSetting(image, kSpatialSetting, {"cvid"_4cc, {}, 24, kHighQuality}));
  Must(SetSetting(image, kTemporalSetting, {kHighQuality, FixedFromInt(20), 10}));
  Must(SetSetting(image, kDataRateSetting, {kRate, 0, kLowQuality, kLowQuality}));
  CodedVideo video;
  for (const Picture& picture : pictures) {
    world = WorldWith(picture);
    // The pixel map belongs to the world that was just replaced, so it must be fetched again for
    // each picture.
    pixels = HostGetOffscreenWorldPixelMap(world);
    // Begun inside the loop because it needs a picture; the description it fills in keeps it from
    // running twice.
    if (!description) ExpectSurvivesAllocationFailures([&] { return begin(); });
    ASSERT_OK(frame().status);
    // The bytes are copied before the next frame is written through the same data handle.
    video.frames.push_back({{*data, *data + size}, static_cast<uint8_t>(notSync)});
  }
  video.description = Must(DuplicateHandle(description));
  EXPECT_TRUE(video.frames[0].isKey() && !video.frames[1].isKey());
  EXPECT_NEAR(static_cast<double>(video.totalBytes()), kRate, kRate / 4);
  EXPECT_GT(MeanPsnr(DecompressVideo(video), pictures), 25);
}

}  // namespace
}  // namespace kv::test
