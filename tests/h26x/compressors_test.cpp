// The two components, as the host and its clients meet them.
#include <thread>

#include "host/atom_containers.h"
#include "image_codecs/common/codec_settings_dialog.h"
#include "streams.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"
#include "support/host_test.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using h26x::kCif;
using h26x::kQcif;
using h26x::kSqcif;
using testing::ElementsAre;

constexpr FourCC kH261 = "h261"_4cc;
constexpr FourCC kH263 = "h263"_4cc;

OwnedAtomContainer Settings(FourCC scale, uint32_t intraCycle = 0) {
  OwnedAtomContainer container = Must(NewAtomContainer());
  Must(AtomRef(container).addValue<FourCC>("scal"_4cc, scale));
  Must(AtomRef(container).addValue<uint32_t>("iCyc"_4cc, intraCycle));
  return container;
}

OwnedComponent Open(FourCC type, FourCC scale = 0) {
  OwnedComponent codec = Must(OpenDefault(kImageCompressorType, type));
  if (scale != 0) Must(ImageCompressorSetSettings(codec, Settings(scale).get()));
  return codec;
}

// The records of a direct call, over a mid-grey source.
struct Band {
  Band(int width, int height, int16_t pixelSize = 32, PixelFormat format = 0)
      : description(Must(NewImageDescription({.width = int16_t(width), .height = int16_t(height)}))) {
    params.description = description;
    params.data = output.data();
    params.conditionFlags = kFirstBand | kLastBand;
    params.capabilities = &capabilities;
    params.spatialQuality = params.temporalQuality = kNormalQuality;
    params.source = {.baseAddress = row.data(), .pixelSize = pixelSize, .pixelFormat = format};
  }

  OwnedHandle description;
  Bytes row = Bytes(4 * 400, 128);  // every row, as the row bytes are 0
  Bytes output = Bytes(kCif.maxCodedSize());
  CodecCapabilityRecord capabilities{};
  CompressBandParams params{};
};

using H26xCompressors = HostTest;

TEST_F(H26xCompressors, SequencesPlayInFfmpeg) {
  const struct {
    FourCC type, scale;
    PixelFormat source;
    int width, height;
    h26x::PictureFormat format;
    int codedWidth, codedHeight;
  } kCases[] = {
      {kH261, 0, pixel_format::kArgb, 20, 10, kQcif, 20, 10},
      {kH261, 0, pixel_format::kRgb24, 177, 144, kCif, 177, 144},
      {kH261, 0, pixel_format::kYuvu, 176, 144, kQcif, 176, 144},
      {kH261, 0, pixel_format::kArgb, 400, 200, kCif, 352, 176},
      {kH263, 0, pixel_format::kRgb555, 128, 96, kSqcif, 128, 96},
      {kH263, 0, pixel_format::kRgb24, 161, 121, kQcif, 161, 121},
      {kH263, 0, pixel_format::kYuvs, 176, 144, kQcif, 176, 144},
      {kH263, "cif "_4cc, pixel_format::kArgb, 64, 48, kCif, 352, 264},
      {kH263, "sqcf"_4cc, pixel_format::kYuvs, 160, 120, kSqcif, 128, 96},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(FourCCText(c.type) + " " + std::to_string(c.width));
    const OwnedComponent codec = Open(c.type, c.scale);
    std::vector<Picture> frames = Clip{.width = c.width, .height = c.height, .panX = 60}.frames(7);
    const CodedVideo video = CompressVideo({.codecType = c.type,
                                            .codec = codec,
                                            .spatialQuality = kHighQuality,
                                            .keyFrameRate = 6,
                                            .sourceFormat = c.source},
                                           frames);
    EXPECT_EQ(ImageDescriptionOf(video.description).bounds(), Rect::OfSize(c.codedWidth, c.codedHeight));
    EXPECT_EQ(video.frames[0].similarity, kKeyFrameSimilarity);
    EXPECT_EQ(video.frames[5].similarity, kPredictedFrameSimilarity);
    EXPECT_EQ(video.frames[6].isKey(), c.type == kH263);  // H.261 has had one at frame 4

    std::vector<Bytes> pictures;
    for (const CodedFrame& frame : video.frames) pictures.push_back(frame.bytes);
    const Bytes decoded = DecodeWithFfmpeg(FourCCText(c.type), c.format, pictures).back();
    ASSERT_FALSE(decoded.empty());

    // Against the luma of the nearest source pixel. Packed video-range luma is passed through as it is.
    const bool videoRange = c.source == pixel_format::kYuvs && c.scale == 0;
    Plane<uint8_t> expected(c.codedWidth, c.codedHeight);
    for (int y = 0; y < c.codedHeight; ++y) {
      for (int x = 0; x < c.codedWidth; ++x) {
        const uint8_t* p = frames.back().pixel(x * c.width / c.codedWidth, y * c.height / c.codedHeight);
        const double luma = 0.299 * p[1] + 0.587 * p[2] + 0.114 * p[3];
        expected.at(x, y) = static_cast<uint8_t>(videoRange ? 16.5 + luma * 219 / 255 : luma);
      }
    }
    EXPECT_GT(
        Psnr({decoded.data(), c.format.width, c.codedWidth, c.codedHeight}, std::as_const(expected).view()),
        c.width == c.codedWidth ? 32 : 25);
  }
}

TEST_F(H26xCompressors, DataRateCallFlagAndIntraCycleReachTheEncoder) {
  const std::vector<Picture> frames = Clip{.width = 128, .height = 96, .noise = 6}.frames(12);
  for (const FourCC type : {kH261, kH263}) {
    VideoCoding coding{.codecType = type, .spatialQuality = kMaxQuality, .callFlags = kLiveCompression};
    const size_t unlimited = CompressVideo(coding, frames).totalBytes();
    coding.dataRate = DataRateParams{.dataRate = 3000, .frameDuration = 100, .keyFrameRate = 100};
    EXPECT_LT(CompressVideo(coding, frames).totalBytes(), unlimited / 4);
  }

  const OwnedComponent codec = Open(kH263);
  ASSERT_OK(ImageCompressorSetSettings(codec, Settings(0, 1).get()));
  const CodedVideo video =
      CompressVideo({.codecType = kH263,
                     .codec = codec,
                     .keyFrameRate = 8,
                     .callFlags = kLiveCompression,
                     .dataRate = DataRateParams{.frameDuration = 100, .keyFrameRate = 8}},
                    frames);
  EXPECT_EQ(std::ranges::count_if(video.frames, &CodedFrame::isKey), 1);
  EXPECT_FALSE(H263Header(video.frames[1].bytes).unrestrictedVectors);
  EXPECT_EQ(H263Header(video.frames[1].bytes).temporalReference, 3);
}

TEST_F(H26xCompressors, PreCompressChoosesFormatAndScaleAndMaximumSizeAgrees) {
  const struct {
    FourCC type, scale;
    int width, height;
    uint32_t flags;
    int bandRows, requestedWidth, requestedHeight, maxSize;
  } kCases[] = {
      {kH261, 0, 1, 1, 0x1020, 1, 0, 0, 101376},
      {kH261, 0, 177, 2, 0x1020, 2, 0, 0, 405504},
      {kH261, 0, 640, 480, 0x801020, 480, 352, 264, 1228800},
      {kH261, 0, 32767, 32767, 0x801020, 32767, 288, 288, INT32_MAX},
      {kH263, 0, 128, 96, 0x41020, 96, 0, 0, 49152},
      {kH263, 0, 129, 96, 0x41020, 144, 0, 0, 101376},
      {kH263, 0, 176, 145, 0x41020, 288, 0, 0, 405504},
      {kH263, 0, 720, 480, 0x841020, 288, 352, 234, 405504},
      // The maximum size goes by the rectangle, or by the scaled format where that is larger.
      {kH263, "qcif"_4cc, 320, 240, 0x841020, 144, 176, 132, 405504},
      {kH263, "qcif"_4cc, 100, 80, 0x841020, 144, 176, 140, 101376},
      {kH263, "cif "_4cc, 16, 16, 0x841020, 288, 288, 288, 405504},
      {kH263, "sqcf"_4cc, 160, 120, 0x841020, 96, 128, 96, 101376},
      {kH263, "sqcf"_4cc, 30000, 1, 0x841020, 96, 128, 1, 405504},
      {kH263, "sqcf"_4cc, 1, 30000, 0x841020, 96, 1, 96, 405504},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(FourCCText(c.type) + " " + std::to_string(c.width));
    const OwnedComponent codec = Open(c.type, c.scale);
    Band band(c.width, c.height, 8);
    ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
    const CodecCapabilityRecord& answer = band.capabilities;
    EXPECT_THAT(
        (std::array<int, 6>{int(answer.flags), answer.wantedPixelSize, answer.bandMinimum,
                            answer.bandIncrement, band.params.requestedWidth, band.params.requestedHeight}),
        ElementsAre(c.flags, 32, c.bandRows, c.bandRows, c.requestedWidth, c.requestedHeight));
    const Rect source = Rect::OfSize(c.width, c.height);
    int32_t size = 0;
    EXPECT_OK(ImageCompressorGetMaxCompressionSize(codec, nullptr, &source, 24, kNormalQuality, &size));
    EXPECT_EQ(size, c.maxSize);
  }
}

TEST_F(H26xCompressors, H263TakesYuvOnlyAtItsOwnSize) {
  const OwnedComponent codec = Open(kH263, "qcif"_4cc);
  for (const int width : {176, 160}) {
    Band band(width, 144 * width / 176, 16, pixel_format::kYuvu);
    ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
    EXPECT_EQ(PixelFormat{band.params.preferredSourceFormat}, width == 176 ? pixel_format::kYuvu : 0);
    EXPECT_EQ(int{band.capabilities.wantedPixelSize}, width == 176 ? 0 : 16);
    EXPECT_EQ(int{ImageDescriptionOf(band.description).version}, 2);
  }

  // An unknown scale is refused once the source pixels are chosen and the capabilities cleared.
  const OwnedComponent unknown = Open(kH263, "4cif"_4cc);
  for (const auto& [pixelSize, format] :
       {std::pair<int16_t, PixelFormat>{24, 0}, {16, pixel_format::kYuvs}}) {
    Band band(176, 144, pixelSize, format);
    band.capabilities.flags = 0xFFFF;
    EXPECT_EQ(ImageCompressorPreCompress(unknown, band.params), Status::CodecError);
    EXPECT_EQ(band.capabilities.flags, 0u);
    EXPECT_EQ(int{band.capabilities.wantedPixelSize}, format == 0 ? 24 : 0);
    EXPECT_EQ(PixelFormat{band.params.preferredSourceFormat}, format);
  }
}

TEST_F(H26xCompressors, BadRequestsAreRefusedAndLeaveTheSequenceAlone) {
  for (const FourCC type : {kH261, kH263}) {
    SCOPED_TRACE(FourCCText(type));
    const OwnedComponent codec = Open(type);
    Band band(176, 144);
    EXPECT_EQ(ImageCompressorBandCompress(codec, band.params), Status::CodecError);
    Band flat(176, 0);
    EXPECT_EQ(ImageCompressorPreCompress(codec, flat.params), Status::BadParameter);

    ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
    band.output = Bytes(100);
    band.params.data = band.output.data();
    band.params.bufferSize = 100;
    EXPECT_EQ(ImageCompressorBandCompress(codec, band.params), Status::CodecSpoolError);
    Band roomy(176, 144);
    EXPECT_OK(ImageCompressorBandCompress(codec, roomy.params));

    Band refused(176, 144);
    refused.params.frameNumber = 5;
    for (const int16_t pixelSize : {8, 40, type == kH261 ? 16 : 4}) {
      refused.params.source.pixelSize = pixelSize;
      EXPECT_EQ(ImageCompressorBandCompress(codec, refused.params), Status::UnsupportedSource);
    }

    // A second pre-compress for the same format keeps the reference; one for another format does not.
    for (const int width : {176, 352}) {
      Band next(width, 144);
      next.params.frameNumber = 6;
      ASSERT_OK(ImageCompressorPreCompress(codec, next.params));
      ASSERT_OK(ImageCompressorBandCompress(codec, next.params));
      const int unchanged = type == kH263 ? kUnchangedFrameSimilarity : kPredictedFrameSimilarity;
      EXPECT_EQ(FixedFloor(next.params.similarity), width == 352 ? kKeyFrameSimilarity : unchanged);
      EXPECT_EQ(uint32_t{next.params.temporalQuality}, width == 352 ? 0 : kNormalQuality);
    }
  }
}

// Packed 4:2:2 pixels are read as such at any pixel size that the band can address: the picture is that of
// the same pixels at 16 bits.
TEST_F(H26xCompressors, PackedYuvIsReadAtEveryAddressablePixelSize) {
  const auto compress = [](FourCC type, int16_t pixelSize) {
    const OwnedComponent codec = Open(type);
    Band band(176, 144, pixelSize, pixel_format::kYuvs);
    for (size_t i = 0; i < band.row.size(); ++i) band.row[i] = static_cast<uint8_t>(i * 37 % 199 + 20);
    const Status status = ImageCompressorPreCompress(codec, band.params) == Status::Ok
                              ? ImageCompressorBandCompress(codec, band.params)
                              : Status::Failed;
    return std::pair(status, Bytes(band.output.begin(), band.output.begin() + band.params.compressedSize));
  };
  for (const FourCC type : {kH261, kH263}) {
    SCOPED_TRACE(FourCCText(type));
    const auto [status, expected] = compress(type, 16);
    ASSERT_OK(status);
    for (const int16_t pixelSize : {8, 24, 32}) {
      const bool addressable = pixelSize != 24 || type == kH263;
      const auto [answer, picture] = compress(type, pixelSize);
      EXPECT_EQ(answer, addressable ? Status::Ok : Status::UnsupportedSource) << pixelSize;
      if (addressable) {
        EXPECT_EQ(picture, expected) << pixelSize;
      }
    }
  }
}

// Every frame asks to be a key frame. Under a data rate, an H.263 picture is one when the key-frame rate says
// so, which a rate of 0 says every time; H.261 makes the first five key frames and later ones only without a
// key-frame rate. The rate is unsigned, so one that reads as -1 is never reached.
TEST_F(H26xCompressors, KeyFrameRateIsUnsigned) {
  for (const FourCC type : {kH261, kH263}) {
    for (const int32_t keyFrameRate : {0, -1}) {
      SCOPED_TRACE(FourCCText(type) + " " + std::to_string(keyFrameRate));
      const OwnedComponent codec = Open(type);
      DataRateParams rate{.dataRate = 100000, .frameDuration = 100, .keyFrameRate = keyFrameRate};
      std::vector<uint32_t> qualities;
      for (int16_t number = 0; number < 7; ++number) {
        Band band(176, 144);
        band.params.dataRate = &rate;
        band.params.frameNumber = number;
        band.params.temporalQuality = 0;
        ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
        ASSERT_OK(ImageCompressorBandCompress(codec, band.params));
        qualities.push_back(band.params.temporalQuality);
      }
      const uint32_t opening = type == kH261 || keyFrameRate == 0 ? 0 : kNormalQuality;
      const uint32_t later = keyFrameRate == 0 ? 0 : kNormalQuality;
      EXPECT_THAT(qualities, ElementsAre(0, opening, opening, opening, opening, later, later));
    }
  }
}

// One H.263 frame of a flat source of `level`, under `rate`; answers its header.
H263Header CompressFlat(const OwnedComponent& codec, DataRateParams rate, int16_t number, uint8_t level) {
  Band band(176, 144);
  std::ranges::fill(band.row, level);
  band.params.dataRate = &rate;
  band.params.frameNumber = number;
  EXPECT_OK(ImageCompressorPreCompress(codec, band.params));
  EXPECT_OK(ImageCompressorBandCompress(codec, band.params));
  return H263Header(ByteSpan(band.output).first(band.params.compressedSize));
}

// The data rate and the frame duration are unsigned counts too. A frame of 2^32 - 1 ms is 130150524 ticks of
// 33 ms and 3 ms more, so the temporal reference moves on by 124 a frame, the remainders adding up to 6 and
// 9 ms. Under any data rate, the first picture of stored video leaves the channel so much room that it is
// coded again finer until its quantiser is 1; without one it keeps 4, the key quantiser of quality 512.
TEST_F(H26xCompressors, H263DataRateAndFrameDurationAreUnsigned) {
  {
    const OwnedComponent codec = Open(kH263);
    std::vector<int> references;
    for (int16_t number = 0; number < 4; ++number) {
      const DataRateParams rate{.frameDuration = -1};
      references.push_back(CompressFlat(codec, rate, number, uint8_t(60 + 40 * number)).temporalReference);
    }
    EXPECT_THAT(references, ElementsAre(0, 124, 248, 116));
  }
  for (const int32_t dataRate : {0, INT32_MAX, -1}) {
    SCOPED_TRACE(dataRate);
    const OwnedComponent codec = Open(kH263);
    const H263Header first = CompressFlat(codec, {.dataRate = dataRate, .frameDuration = 100}, 0, 128);
    EXPECT_EQ(first.quantiser, dataRate == 0 ? 4 : 1);
  }
}

// With the intra cycle, a key-frame rate above 0 is the refresh period, however large: a scene coded with one
// that reads as -1 is coded as with one of 2^31 - 1, neither forcing an intra macroblock in a dozen frames.
TEST_F(H26xCompressors, H263RefreshPeriodIsAnyKeyFrameRateAboveZero) {
  std::vector<Bytes> streams;
  for (const int32_t keyFrameRate : {INT32_MAX, -1}) {
    const OwnedComponent codec = Open(kH263);
    ASSERT_OK(ImageCompressorSetSettings(codec, Settings(0, 1).get()));
    const DataRateParams rate{.dataRate = 20000, .frameDuration = 100, .keyFrameRate = keyFrameRate};
    Bytes stream;
    for (int16_t number = 0; number < 12; ++number) {
      Band band(176, 144);
      for (size_t i = 0; i < band.row.size(); ++i) band.row[i] = static_cast<uint8_t>(i * 37 % 199 + 20);
      band.params.dataRate = &rate;
      band.params.frameNumber = number;
      ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
      ASSERT_OK(ImageCompressorBandCompress(codec, band.params));
      stream.insert(stream.end(), band.output.begin(), band.output.begin() + band.params.compressedSize);
    }
    streams.push_back(stream);
  }
  EXPECT_EQ(streams[0], streams[1]);
}

TEST_F(H26xCompressors, H263IsBusyUntilItHasCalledTheCompletionProcedure) {
  struct Log {
    OwnedComponent codec = Open(kH263);
    std::string text;
  } log;
  Band band(128, 96);
  band.params.progress.refCon = band.params.completion.refCon = &log;
  band.params.progress.proc = [](ProgressPhase phase, Fixed, RefCon refCon) -> ShortStatus {
    static_cast<Log*>(refCon)->text += phase == ProgressPhase::Open ? "open " : "close";
    return Status::UserCancelled;
  };
  band.params.completion.proc = [](ShortStatus result, int16_t flags, RefCon refCon) {
    Log& own = *static_cast<Log*>(refCon);
    const auto busy = static_cast<int>(ImageCodecBusy(own.codec, 0));
    own.text += std::to_string(result.code) + "," + std::to_string(flags) + "," + std::to_string(busy) + " ";
  };
  ASSERT_OK(ImageCompressorPreCompress(log.codec, band.params));
  EXPECT_OK(ImageCompressorBandCompress(log.codec, band.params));
  EXPECT_EQ(log.text, "open 0,3,1 close");
  EXPECT_OK(ImageCodecBusy(log.codec, 0));

  // Flat intra macroblocks take 53 bits each, after a picture header and before and after a GOB header.
  EXPECT_EQ(uint32_t{band.params.compressedSize}, (50 + 24 * 53 + 7) / 8 + (29 + 24 * 53 + 7) / 8u);
}

TEST_F(H26xCompressors, SelectorsAreServedRefusedOrPassedOn) {
  const OwnedComponent h261 = Open(kH261);
  const OwnedComponent h263 = Open(kH263);
  EXPECT_EQ(ComponentVersion(h261), 0x30011);
  EXPECT_EQ(ComponentVersion(h263), 0x30014);
  EXPECT_EQ(CallSelector(h261, 5), Status::BadSelector);
  EXPECT_EQ(CallSelector(h263, 5), Status::BadSelector);
  EXPECT_TRUE(ComponentCanDo(h261, 5));  // the base codec can
  EXPECT_FALSE(ComponentCanDo(h263, 5));
  EXPECT_EQ(ImageCodecGetCodecInfo(h261, nullptr), Status::BadParameter);

  uint32_t spatial = 7, temporal = 7, time = 7;
  EXPECT_OK(ImageCompressorGetCompressionTime(h263, nullptr, nullptr, 24, &spatial, &temporal, &time));
  EXPECT_THAT((std::array{spatial, temporal, time}), ElementsAre(7, 512, 0));
}

TEST_F(H26xCompressors, SharedBlockOutlivesFailedOpensAndRacingInstances) {
  for (const FourCC type : {kH261, kH263}) {
    const auto open = [type] { return OpenDefault(kImageCompressorType, type).status(); };
    ExpectSurvivesAllocationFailures(open);
    {
      const OwnedComponent first = Open(type);
      ExpectSurvivesAllocationFailures(open);
      CodecInfoRecord info;
      EXPECT_OK(ImageCodecGetCodecInfo(first, &info));
      EXPECT_EQ(info.typeName.view(), type == kH261 ? "H.261" : "H.263");
      EXPECT_NE(HostGetComponentSharedValue(first), nullptr);
    }

    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) EXPECT_OK(open());
      });
    }
  }
}

// The last H.261 instance to close gives up the shared block, then the encoder's blocks, then the base codec,
// then its own record, and last says that it has no storage.
// Both close in the order of their steps: the shared block (for the last instance), the encoder's blocks, the
// base codec where there is one, the record, and last the instance's storage.
TEST_F(H26xCompressors, CloseEndsWhatItHoldsInTheOrderOfItsSteps) {
  for (const FourCC subtype : {kH261, kH263}) {
    SCOPED_TRACE(subtype == kH261 ? "h261" : "h263");
    OwnedComponent codec = Open(subtype);
    Band band(176, 144);
    ASSERT_OK(ImageCompressorPreCompress(codec, band.params));
    const ComponentInstance self = codec.get();
    const auto* record = HostGetComponentInstanceStorage(self);
    const auto* shared = HostGetComponentSharedValue(self);
    ASSERT_NE(shared, nullptr);

    HostCallLog log;
    codec.reset();
    log.stop();
    const auto is = [](const void* pointer) {
      return [pointer](const std::vector<uint64_t>& arguments) {
        return arguments.at(0) == reinterpret_cast<uintptr_t>(pointer);
      };
    };
    const auto instanceCall = [&](auto routine, const void* value) {
      return log.find(routine, [&](const std::vector<uint64_t>& arguments) {
        return arguments.at(0) == self.id && arguments.at(1) == reinterpret_cast<uintptr_t>(value);
      });
    };
    const size_t sharedCleared = instanceCall(HostSetComponentSharedValue, nullptr);
    const size_t sharedFreed = log.find(HostDisposePointer, is(static_cast<const uint8_t*>(shared) - 8));
    const size_t encoderFreed =
        std::max(log.findLast(HostDisposePointer), log.findLast(HostDisposeTemporaryHandle));
    const size_t recordFreed = log.find(HostHeapFree, is(record));
    const size_t storageCleared = instanceCall(HostSetComponentInstanceStorage, nullptr);
    EXPECT_THAT((std::array{sharedCleared, sharedFreed, encoderFreed, recordFreed, storageCleared}),
                testing::Each(testing::Ne(HostCallLog::npos)));
    EXPECT_LT(sharedCleared, sharedFreed);
    EXPECT_LT(sharedFreed, encoderFreed);
    EXPECT_LT(encoderFreed, recordFreed);
    EXPECT_LT(recordFreed, storageCleared);
    // Only H.261 works through a base codec, closed after the encoder and before the record.
    if (subtype == kH261) {
      const size_t delegateClosed = log.findLast(HostCloseComponent);
      EXPECT_LT(encoderFreed, delegateClosed);
      EXPECT_LT(delegateClosed, recordFreed);
    }
  }
}

// Each of the encoder's blocks is host memory, and each block that the host refuses is found in another of
// its memories. Nothing is left behind.
TEST_F(H26xCompressors, EncoderBlocksAreHostMemoryThatFallsBackWhenRefused) {
  for (const FourCC type : {kH261, kH263}) {
    SCOPED_TRACE(FourCCText(type));
    int refusals = 0;
    for (int32_t successes = 0;; ++successes) {
      const OwnedComponent codec = Open(type);
      Band band(352, 288);
      standin::StandInFailAfter(standin::Fallible::Allocation, successes);
      EXPECT_OK(ImageCompressorPreCompress(codec, band.params));
      if (!standin::StandInStopFailing(standin::Fallible::Allocation)) break;
      ++refusals;
      EXPECT_OK(ImageCompressorBandCompress(codec, band.params));
    }
    // Two or three pictures of three planes each, and the encoder itself.
    EXPECT_GE(refusals, type == kH261 ? 7 : 10);
  }
}

class H263Settings : public HostTest {
 protected:
  enum : int16_t { kScaleBox = 3, kCifButton, kQcifButton, kSqcifButton, kCycleBox };

  static std::pair<FourCC, uint32_t> ValuesIn(Handle container) {
    return {AtomRef(container).value<FourCC>("scal"_4cc).value(),
            AtomRef(container).value<uint32_t>("iCyc"_4cc).value()};
  }

  std::pair<FourCC, uint32_t> stored() const {
    const OwnedHandle container = Must(NewHandle(3));
    Must(ImageCompressorGetSettings(codec_, container));
    return ValuesIn(container);
  }

  std::string text() const {
    OwnedHandle handle;
    Must(ImageCompressorGetSettingsAsText(codec_, handle.out()));
    return {BytesOf(handle).begin(), BytesOf(handle).end()};
  }

  OwnedComponent codec_ = Open(kH263);
};

TEST_F(H263Settings, AreStoredAndDescribed) {
  EXPECT_EQ(text(), "");
  ASSERT_OK(ImageCompressorSetSettings(codec_, Settings("sqcf"_4cc, 9).get()));
  EXPECT_EQ(text(), "Scaled to: SQCIF\rCycles intra macroblocks\r");

  // Neither an empty container nor anything that is no container changes them.
  EXPECT_OK(ImageCompressorSetSettings(codec_, Must(NewAtomContainer()).get()));
  EXPECT_EQ(ImageCompressorSetSettings(codec_, nullptr), Status::BadParameter);
  for (const size_t size : {0, 16, 19, 64}) {
    EXPECT_EQ(ImageCompressorSetSettings(codec_, Must(NewHandle(size)).get()), Status::BadParameter);
  }
  EXPECT_EQ(stored(), std::pair("sqcf"_4cc, 9u));

  ExpectSurvivesAllocationFailures([&] {
    OwnedHandle handle;
    return ImageCompressorGetSettingsAsText(codec_, handle.out());
  });
}

// The template line is read first, whether or not a scale line is written; then the format's name.
TEST_F(H263Settings, TextReadsTheTemplateLineFirst) {
  const struct {
    FourCC scale;
    uint32_t intraCycle;
    std::vector<int16_t> strings;
  } kCases[] = {{0, 0, {1}}, {0, 1, {1, 5}}, {"qcif"_4cc, 0, {1, 3}}, {"cif "_4cc, 1, {1, 2, 5}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(FourCCText(c.scale));
    ASSERT_OK(ImageCompressorSetSettings(codec_, Settings(c.scale, c.intraCycle).get()));
    HostCallLog log;
    text();
    log.stop();
    std::vector<int16_t> strings;
    for (const auto& arguments : log.of(HostGetComponentIndexedString)) {
      strings.push_back(static_cast<int16_t>(arguments[3]));
    }
    EXPECT_EQ(strings, c.strings);
  }
}

TEST_F(H263Settings, DialogChangesThemOnOkOnly) {
  static int filtered;
  const ModalFilterProc filter = [](DialogRef, EventRecord*, int16_t*) { return ++filtered < 0; };
  const OwnedHandle blank = Must(NewHandle(10));
  DialogScript script;
  script.check([](const DialogView& dialog) { EXPECT_FALSE(dialog[kCifButton].enabled); })
      .click(kScaleBox)
      .check([](const DialogView& dialog) {
        EXPECT_TRUE(dialog[kQcifButton].enabled && dialog[kQcifButton].value);
      })
      .click(kCifButton)
      .check([](const DialogView& dialog) {
        EXPECT_TRUE(dialog[kCifButton].value && !dialog[kQcifButton].value);
      })
      .click(kCycleBox)
      .ok();
  ASSERT_OK(ImageCompressorRequestSettings(codec_, blank, nullptr, filter));
  EXPECT_GT(filtered, 0);
  EXPECT_EQ(ValuesIn(blank), std::pair("cif "_4cc, 1u));

  const OwnedAtomContainer given = Settings("sqcf"_4cc);
  script
      .check([](const DialogView& dialog) {
        EXPECT_TRUE(dialog[kSqcifButton].value && !dialog[kCycleBox].value);
      })
      .click(kScaleBox)
      .cancel();
  ASSERT_OK(ImageCompressorRequestSettings(codec_, given, nullptr, nullptr));
  EXPECT_EQ(ValuesIn(given), std::pair("sqcf"_4cc, 0u));
  EXPECT_EQ(stored(), std::pair("cif "_4cc, 1u));

  EXPECT_EQ(ImageCompressorRequestSettings(codec_, Must(NewHandle(11)).get(), nullptr, nullptr),
            Status::BadParameter);
}

// An item hit that is none of the dialog's own, as a caller's filter may make one of a click, changes nothing
// and refreshes no control: the controls are set once, as the dialog opens.
TEST_F(H263Settings, DialogIgnoresItemsThatAreNotItsOwn) {
  static bool strayed;
  strayed = false;
  const ModalFilterProc filter = [](DialogRef, EventRecord* event, int16_t* itemHit) {
    if (event->what != EventKind::MouseDown || std::exchange(strayed, true)) return false;
    *itemHit = 99;
    return true;
  };
  DialogScript script;
  script.click(kScaleBox).ok();
  HostCallLog log;
  ASSERT_OK(ImageCompressorRequestSettings(codec_, Must(NewHandle(10)).get(), nullptr, filter));
  log.stop();
  EXPECT_TRUE(strayed);
  EXPECT_EQ(stored(), std::pair(FourCC{0}, 0u));
  EXPECT_EQ(log.of(HostSetControlValue).size(), 5u);
  EXPECT_EQ(log.of(HostHiliteControl).size(), 3u);
}

}  // namespace
}  // namespace kv::test
