// The host's side of both codec protocols, seen by codecs made for the purpose.
#include "image_codecs/common/compressor.h"
#include "image_codecs/common/decompressor.h"
#include "standin/image_compression/codecs.h"
#include "support/host_test.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;
using Sequences = HostTest;

constexpr FourCC kBanded = "band"_4cc;

// Stores 24-bit rows, extended to whole blocks of four, in bands of four rows.
struct BandedCodec : DecompressorGlobals {
  // Static, since the host creates the codec's instances and the test has no hold on them. It has
  // to be cleared before each decompression that is to be checked.
  static inline std::vector<int> bandsDrawn;

  // The width is rounded up to a multiple of four: 13 pixels become 16, or 48 bytes.
  static int RowBytes(Handle description) { return 3 * ((ImageDescriptionOf(description).width + 3) & ~3); }

  static void AskForBlocks(Handle description, CodecCapabilityRecord& capabilities) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);
    // The extension is what is missing to a multiple of four: -13 & 3 is 3, and -16 & 3 is 0. Both
    // directions ask for the same, so the rows stored and the rows drawn agree in length.
    capabilities = {0, 24, static_cast<int16_t>(-image.width & 3), static_cast<int16_t>(-image.height & 3),
                    4, 4};
  }

  // Rounding up adds at most 3 to either side, so this never falls short: 13 by 17 needs exactly
  // 960 bytes, and 16 by 20 gets 1311 for its 960.
  static Status MaxSize(PixelMapHandle, const Rect* rect, int16_t, uint32_t, int32_t* size) {
    *size = 3 * (rect->width() + 3) * (rect->height() + 3);
    return Status::Ok;
  }

  static Status PreCompress(CompressBandParams& params) {
    AskForBlocks(params.description, *params.capabilities);
    return Status::Ok;
  }

  static Status BandCompress(CompressBandParams& params) {
    // Full extended rows are copied, so the source must already hold the pixels beyond the
    // picture's right edge. The data pointer is the frame's start, hence the offset by startLine.
    const int rowBytes = RowBytes(params.description);
    const PlaneView<const uint8_t> band = BandPixels(params.source);
    for (int y = 0; y < band.height; ++y)
      std::copy_n(band.row(y), rowBytes, params.data + (params.startLine + y) * rowBytes);
    if (params.conditionFlags & kLastBand) {
      // Only the last band knows the frame's full height. The stored bytes never depend on an
      // earlier frame; the final argument alone sets frames with a temporal quality of 0 apart
      // from others.
      FinishCompressedFrame(params, params.stopLine * rowBytes, params.temporalQuality == 0 ? 0 : 128);
    }
    return Status::Ok;
  }

  // Carries the band's measures from BeginBand to DrawBand, which is not given the band's
  // parameters.
  struct Band {
    int rowBytes;
    int rows;
  };

  static Status Preflight(BandedCodec& globals, DecompressBandParams& params) {
    AskForBlocks(params.description, *params.capabilities);
    // With 24-bit RGB as the only format on offer, any other destination has to be converted by
    // the host.
    return OfferDestinationFormats(globals, params, {pixel_format::kRgb24});
  }

  static Status BeginBand(DecompressBandParams& params, FrameDecodeRecord& frame) {
    frame.state<Band>() = {RowBytes(params.description), params.stopLine - params.startLine};
    return Status::Ok;
  }

  static Status DrawBand(FrameDecodeRecord& frame) {
    // This rowBytes is the length of a stored row; frame.rowBytes is the distance between rows of
    // the destination, which may differ.
    const auto [rowBytes, rows] = frame.state<Band>();
    for (int y = 0; y < rows; ++y, frame.data += rowBytes)
      std::copy_n(frame.data, rowBytes, frame.destination + y * frame.rowBytes);
    bandsDrawn.push_back(rows);
    return Status::Ok;
  }
};

// clang-format off
constexpr auto kBandedRoutines = RoutineTable<BandedCodec>(
    On<ComponentOpen, OpenDecompressor<BandedCodec>>,
    On<ComponentClose, CloseFreeInstanceStorage<BandedCodec>>,
    On<ImageCompressorGetMaxCompressionSize, BandedCodec::MaxSize>,
    On<ImageCompressorPreCompress, BandedCodec::PreCompress>,
    On<ImageCompressorBandCompress, BandedCodec::BandCompress>,
    On<ImageDecompressorPreflight, BandedCodec::Preflight>,
    On<ImageDecompressorInitialize, InitializeWithFrameState<BandedCodec::Band>>,
    On<ImageDecompressorBeginBand, BandedCodec::BeginBand>,
    On<ImageDecompressorDrawBand, BandedCodec::DrawBand>,
    kDecompressorFrame);
// clang-format on

void RegisterBandedCodec() {
  // One dispatcher serves both component types, as the routine table holds the calls of both
  // directions.
  for (const FourCC type : {kImageCompressorType, kImageDecompressorType}) {
    standin::StandInRegisterComponent({{type, kBanded}}, DispatchComponentCall<kBandedRoutines>);
  }
}

TEST_F(Sequences, BandsCarryTheWholePictureBothWays) {
  RegisterBandedCodec();
  // Nine is no multiple of the codec's four-row blocks, so bands are cut to 8 rows. Heights 20 and
  // 17 both extend to 20, giving 8, 8 and 4.
  standin::StandInSetDecompressionBandRows(9);
  for (const int width : {16, 13}) {
    const std::vector<Picture> pictures = Clip{.width = width, .height = width + 4}.frames(1);
    const CodedVideo video = CompressVideo({.codecType = kBanded}, pictures);
    const std::vector<uint8_t>& bytes = video.frames[0].bytes;
    EXPECT_EQ(bytes.back(), pictures[0].argb.back()) << "the last pixel fills the extension";
    for (const PixelFormat format : {pixel_format::kRgb24, pixel_format::kBgra}) {
      BandedCodec::bandsDrawn.clear();
      EXPECT_EQ(DecompressVideo(video, format), pictures);
      EXPECT_THAT(BandedCodec::bandsDrawn, ElementsAre(8, 8, 4));
    }
  }
}

TEST_F(Sequences, KeyFramesComeAtTheIntervalAndOnRequest) {
  RegisterBandedCodec();
  const OwnedWorld source = WorldWith(FlatPicture(4, 4, 1, 2, 3));
  VideoCompressor compressor =
      Must(VideoCompressor::Begin({.codecType = kBanded, .keyFrameRate = 3}, source));
  std::string kinds;
  for (int i = 0; i < 9; ++i)
    kinds += Must(compressor.compress(source, i == 4 ? kForceKeyFrame : 0)).isKey() ? 'K' : '-';
  // The forced key frame at 4 restarts the interval, so the next one comes at 7 and not at 6.
  EXPECT_EQ(kinds, "K--KK--K-");
}

TEST_F(Sequences, AnAsynchronousFrameCompletesAtTheNextPoll) {
  const OwnedWorld source = WorldWith(FlatPicture(4, 4, 1, 2, 3));
  const VideoCompressor compressor = Must(VideoCompressor::Begin({.codecType = kRawImageType}, source));
  int flags = 0;
  // The callback adds its flags instead of storing them, so completing twice would spoil the sum.
  // That is also why there are two polls below.
  const CodecCompletion completion{
      [](ShortStatus, int16_t done, RefCon sum) { *static_cast<int*>(sum) += done; }, &flags};
  uint8_t data[48];
  int32_t size = 0;
  ASSERT_OK(HostCompressSequenceFrame(compressor.sequence(), HostGetOffscreenWorldPixelMap(source), nullptr,
                                      0, data, &size, nullptr, &completion));
  EXPECT_EQ(flags, 0);
  for (int i = 0; i < 2; ++i) EXPECT_OK(HostPollImageSequence(compressor.sequence()));
  EXPECT_EQ(flags, kSourceDone | kDestinationDone);
}

TEST_F(Sequences, RawFramesKeepEveryDepthAndItsColours) {
  const RgbColor colors[] = {{0x1111, 0x2222, 0x3333}, kWhite, {0xEEEE, 0, 0}};
  const OwnedColorTable table = Must(NewColorTable(colors));
  for (const int16_t depth : {1, 4, 8, 16, 24, 32, 36, 40}) {
    // The noise goes through a world of the same depth first, so whatever that depth cannot hold
    // is lost before coding and the comparison can be exact. Thirteen pixels leave a part-filled
    // byte at 1 and 4 bits.
    const std::vector pictures{PictureIn(WorldWith(NoisePicture(13, 5), depth, table).get())};
    const CodedVideo video =
        CompressVideo({.codecType = kRawImageType, .depth = depth, .colorTable = table}, pictures);
    EXPECT_EQ(DecompressVideo(video), pictures) << depth;
  }
}

TEST_F(Sequences, DrawingIsClippedAndMasked) {
  RegisterBandedCodec();
  for (const FourCC type : {kBanded, kRawImageType}) {
    const CodedVideo video = CompressVideo({.codecType = type}, std::vector{FlatPicture(8, 8, 9, 9, 9)});
    const OwnedWorld world = WorldWith(FlatPicture(8, 1, 0, 0, 0), pixel_format::kRgb24);
    MatrixRecord matrix;
    // The picture moves 2 to the right and 3 up, so its fourth row lands on the world's only row
    // and columns 0 and 1 stay uncovered.
    matrix.m[2][0] = FixedFromInt(2);
    matrix.m[2][1] = FixedFromInt(-3);
    uint8_t bits = 0b1110'1101;
    const BitMapRecord mask{&bits, 1, Rect::OfSize(8, 1)};

    OwnedImageSequence sequence;
    ASSERT_OK(HostBeginDecompressionSequence(sequence.out(), video.description, world, &matrix, kCopyMode,
                                             kMaxQuality, {}));
    ASSERT_OK(HostSetSequenceMask(sequence, &mask));
    ASSERT_OK(
        HostDecompressSequenceFrame(sequence, video.frames[0].bytes.data(), video.frames[0].bytes.size()));
    std::string drawn;
    for (int x = 0; x < 8; ++x) drawn += std::to_string(PictureIn(world).pixel(x, 0)[1]);
    // Columns 0 and 1 lie outside the picture, and 3 and 6 are clear in the mask; the others take
    // the picture's 9.
    EXPECT_EQ(drawn, "00909909");
  }
}

TEST_F(Sequences, DescriptionPropertiesAreStoredBigEndian) {
  const OwnedHandle description = Must(NewImageDescription({.width = 720, .height = 576}));
  ASSERT_OK(SetImageProperty(description, "pasp"_4cc, PixelAspectRatio{1, 1}));
  ASSERT_OK(SetImageProperty(description, "clap"_4cc, CleanAperture{{41472, 59}, {576, 1}, {0, 1}, {0, 1}}));
  // Setting the property again must replace the first value in place.
  ASSERT_OK(SetImageProperty(description, "pasp"_4cc, PixelAspectRatio{59, 54}));
  EXPECT_THAT(Must(ImageExtension(description, "pasp"_4cc)), ElementsAre(0, 0, 0, 59, 0, 0, 0, 54));
  // Each extension has 8 bytes of size and type before its data: 32 more for the aperture and 8
  // for the ratio. A second ratio left behind would add another 16.
  EXPECT_EQ(ImageDescriptionOf(description).size, 86u + 40 + 16);
  // The display width is the aperture's width times the pixel ratio: 41472/59 * 59/54 = 768.
  EXPECT_EQ(Must(ImageProperty<int32_t>(description, "disw"_4cc)), 768);
  EXPECT_EQ(ImageProperty<FieldInfo>(description, "fiel"_4cc).status(), Status::ExtensionNotFound);
}

}  // namespace
}  // namespace kv::test
