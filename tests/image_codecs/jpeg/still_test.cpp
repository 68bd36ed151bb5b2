/*
 * Small pictures go through JpegCodec under many settings, and the streams are judged by decoding
 * them with DecodeOutside and by reading their marker segments. Segments gives the bodies without
 * marker and length, joined where a marker repeats, so the fixed indexes below count from the
 * first byte after the length. Some tests fill a CompressBandParams and call
 * ImageCompressorBandCompress, directly or through compressBand, to see what a failed or flushed
 * frame leaves in its records. Settings stay on a codec between frames, so the order of steps
 * within a test matters.
 */
#include "image_codecs/common/compressor.h"
#include "image_codecs/jpeg/jpeg_color.h"
#include "image_codecs/jpeg/jpeg_fixture.h"
#include "image_codecs/jpeg/jpeg_transform.h"
#include "support/random.h"

namespace kv::test {
namespace {

using namespace pixel_format;

// The picture of 83 by 41 pixels is no multiple of 8 either way. With MCUs of 16 by 16 it takes 6
// across and 3 down, and the last ones are partly filling: 83 is 5 * 16 + 3 and 41 is 2 * 16 + 9.
// GoogleTest builds a new fixture for each test, so settings on codec_ do not reach the next one.
class Jpeg : public HostTest {
 protected:
  // What a band call leaves behind. compressBand presets the similarity to 7, so a 0 here shows
  // that the codec wrote it.
  struct Answer {
    Status status;
    uint32_t dataSize;
    Fixed similarity;
  };

  // The picture's rows from `top` up to `stop` as a band, straight into `output`; by default the whole
  // picture.
  Answer compressBand(const JpegCodec& codec, Bytes& output, const CodecFlush& flush = {}, int top = 0,
                      int stop = 41) const {
    const OwnedWorld world = WorldWith(picture_);
    const OwnedHandle description = Must(NewImageDescription({.width = 83, .height = 41, .depth = 24}));
    CodecCapabilityRecord capabilities{};
    PixelMapRecord source = RecordOf<PixelMapRecord>(HostGetOffscreenWorldPixelMap(world));
    // The base address stays that of the whole picture, and the bounds alone pick out the band,
    // their top counting the rows to skip.
    source.bounds = Rect::At(0, top, 83, stop - top);
    CompressBandParams params{.description = description,
                              .data = output.data(),
                              .bufferSize = static_cast<int32_t>(output.size()),
                              .startLine = top,
                              .stopLine = stop,
                              .conditionFlags = (top == 0 ? kFirstBand : 0u) | (stop == 41 ? kLastBand : 0u),
                              .capabilities = &capabilities,
                              .flush = flush,
                              .source = source,
                              .spatialQuality = kNormalQuality,
                              .similarity = FixedFromInt(7)};
    const Status status = ImageCompressorBandCompress(codec, params);
    return {status, ImageDescriptionOf(description).dataSize, params.similarity};
  }

  const JpegCodec codec_;
  const Picture picture_ = Clip{.width = 83, .height = 41}.frame(0);
};

TEST_F(Jpeg, EverySourceAndSamplingDecodesOutside) {
  for (const PixelFormat source : {kArgb, k2vuy, kYuvs, kYuvu, kR408, kV408}) {
    for (const auto& [across, down, decibels] :
         {std::tuple{1, 1, source == kArgb ? 48 : 44}, {2, 1, 41}, {2, 2, 40}}) {
      SCOPED_TRACE(FourCCText(source) + " " + std::to_string(across * 10 + down));
      ASSERT_OK(JpegCompressorSetSampling(codec_, across, down, 1, 1, 1, 1));
      const VideoCoding coding{.spatialQuality = 1024, .sourceFormat = source};
      // These sources already share colour between two pixels across. The codec refuses to code
      // them at full colour resolution, and compress reports that by throwing.
      if (across == 1 && (source == k2vuy || source == kYuvs || source == kYuvu)) {
        EXPECT_THROW(codec_.compress(picture_, coding), std::runtime_error);
        continue;
      }
      const Bytes stream = codec_.compress(picture_, coding);
      // Byte 7 of the frame header follows precision (1), height and width (4), component count
      // (1) and the first identifier (1). Sampling 2 by 1 gives 2 << 4 | 1, which is 0x21.
      EXPECT_EQ(Segments(stream)[0xC0][7], across << 4 | down);
      EXPECT_GT(Psnr(DecodeOutside(stream), picture_), decibels);
      // What repeats the last column has to be of its colour.
      const Picture flat = FlatPicture(17, 9, 200, 40, 90);
      EXPECT_LE(
          MaxDifference(DecodeOutside(codec_.compress(flat, {.spatialQuality = 400, .sourceFormat = source})),
                        flat),
          3);
    }
  }
}

TEST_F(Jpeg, QualityChoosesSamplingAndGrayHasOneComponent) {
  double psnr = 25;
  for (const auto& [quality, sampling] : {std::pair{0u, 0x22}, {767u, 0x22}, {768u, 0x21}, {1024u, 0x11}}) {
    const Bytes stream = codec_.compress(picture_, {.spatialQuality = quality});
    EXPECT_EQ(Segments(stream)[0xC0][7], sampling);
    const double better = Psnr(DecodeOutside(stream), picture_);
    // std::exchange stores the new PSNR and hands back the former one, so each quality has to beat
    // the one before it, and the first has to beat 25.
    EXPECT_GT(better, std::exchange(psnr, better));
  }
  const Picture gray = PictureIn(WorldWith(picture_, kGray8).get());
  for (const PixelFormat source : {kArgb, kGray8}) {
    const Bytes stream =
        codec_.compress(picture_, {.depth = 40, .spatialQuality = 1024, .sourceFormat = source});
    // One component makes a frame header of 6 + 3 = 9 bytes, where three would make 15.
    EXPECT_EQ(Segments(stream)[0xC0].size(), 9u);
    EXPECT_GT(Psnr(DecodeOutside(stream), gray), 50);
  }
}

TEST_F(Jpeg, TheDefaultTablesAreThoseOfAnOutsideWriter) {
  // At this quality the scaling of RFC 2435 comes to its quality 80.
  codec_.set("rtpj"_4cc, {2});
  auto ours = Segments(codec_.compress(picture_));
  // tjBufSize gives the largest size the stream can take, and TJFLAG_NOREALLOC keeps the library
  // writing into this vector instead of a block of its own.
  Bytes stream(tjBufSize(picture_.width, picture_.height, TJSAMP_420));
  uint8_t* data = stream.data();
  unsigned long size = stream.size();
  const tjhandle encoder = tjInitCompress();
  ASSERT_EQ(tjCompress2(encoder, picture_.argb.data(), picture_.width, 0, picture_.height, TJPF_XRGB, &data,
                        &size, TJSAMP_420, 80, TJFLAG_NOREALLOC),
            0);
  tjDestroy(encoder);

  // A DC table takes 1 byte of class and number, 16 counts and 12 symbols, 29 in all, and an AC
  // table 1 + 16 + 162 = 179. The rotation below starts behind the luma DC table and moves the
  // chroma DC table ahead of the luma AC table.
  auto theirs = Segments(stream);
  EXPECT_EQ(ours[0xDB], theirs[0xDB]);
  // It writes the luma AC table before the chroma DC table.
  std::rotate(&theirs[0xC4][29], &theirs[0xC4][29 + 179], &theirs[0xC4][29 + 179 + 29]);
  EXPECT_EQ(ours[0xC4], theirs[0xC4]);
  // The new codec is needed because codec_ still holds the setting made above.
  const Picture noise = NoisePicture(64, 64);
  EXPECT_GT(Psnr(DecodeOutside(JpegCodec().compress(noise, {.spatialQuality = 1024})), noise), 48);
}

TEST_F(Jpeg, BothTransformsAgree) {
  Random random;
  for (int round = 0; round < 3000; ++round) {
    std::array<int16_t, 64> samples;
    // Odd rounds draw from the whole range, even rounds take its two ends alone. There round % 7
    // sets how rare -294 is: round 14 draws from 0 to 0 and gives a flat block of -294, while
    // round 6 draws from 0 to 6 and takes 300 for all but the 0.
    for (int16_t& sample : samples)
      sample = static_cast<int16_t>(round % 2                      ? random.between(-294, 300)
                                    : random.between(0, round % 7) ? 300
                                                                   : -294);
    // The remainders by 2, 3, 5 and 7 repeat together after 210 rounds, so 3000 rounds meet each
    // combination at least 14 times.
    const auto multipliers =
        jpeg::BuildQuantMultipliers(jpeg::BuildJpegQuantTable(round % 2, round % 5 * 256, round % 3 == 0));
    ASSERT_TRUE(jpeg::TransformBlock(samples.data(), 8, multipliers) ==
                jpeg::TransformBlockPlainly(samples.data(), 8, multipliers));
  }
}

TEST_F(Jpeg, BothConvertersOfArgbAgree) {
  Random random;
  for (int round = 0; round < 300; ++round) {
    const int count = random.between(1, 40);
    // A chroma sample takes up to two pixels from each of two rows. At 4 bytes a pixel that is 8
    // bytes of each row for every sample.
    const Bytes upper = random.bytes(8 * count), lower = random.bytes(8 * count);
    for (const jpeg::Sampling sampling : {jpeg::Sampling{1, 1}, {2, 1}, {2, 2}}) {
      const auto run = [&](const jpeg::JpegColorConverter::Kernel& kernel) {
        // The planes lie one after another: luma from 0, chroma from count and from 2 * count.
        std::vector<int16_t> samples(3 * count);
        kernel.luma(upper.data(), count, samples.data());
        kernel.chroma(upper.data(), lower.data(), count, &samples[count], &samples[2 * count]);
        return samples;
      };
      ASSERT_EQ(run(jpeg::JpegArgbKernel(sampling)), run(jpeg::JpegArgbKernelPlainly(sampling)));
    }
  }
}

TEST_F(Jpeg, RestartsAndFlushesChangeNoPixel) {
  const Picture expected = DecodeOutside(codec_.compress(picture_));
  // With 18 MCUs in the picture, an interval of 1 puts a marker after each but the last, 4 runs
  // across the ends of the rows of 6, and 18 reaches the end without a marker.
  for (const uint16_t interval : {1, 4, 18}) {
    ASSERT_OK(JpegCompressorSetRestartInterval(codec_, interval));
    EXPECT_TRUE(DecodeOutside(codec_.compress(picture_)) == expected);
  }
  for (const int32_t bufferSize : {800, 5000}) {
    // codec_ still holds the interval 18, hence the new codec. None is set on it, yet flushing
    // brings one that depends on the buffer: 1 MCU for 800 bytes, and 6, a full row, for 5000.
    const Bytes flushed = Must(JpegCodec().compressInto(bufferSize, true, picture_));
    EXPECT_EQ(Segments(flushed)[0xDD], (Bytes{0, static_cast<uint8_t>(bufferSize == 800 ? 1 : 6)}));
    EXPECT_TRUE(DecodeOutside(flushed) == expected);
  }
  EXPECT_EQ(JpegCodec().compressInto(700, true, picture_).status(), Status::CodecSpoolError);
  for (const int32_t bufferSize : {100, 1000})
    EXPECT_EQ(codec_.compressInto(bufferSize, false, picture_).status(), Status::CodecSpoolError);
  // Update calls alone are refused, and the procedure's Failed comes back as CodecAborted.
  const auto refuse = [](ProgressPhase phase, Fixed, RefCon) -> ShortStatus {
    return phase == ProgressPhase::Update ? Status::Failed : Status::Ok;
  };
  EXPECT_EQ(codec_.compressInto(9000, false, picture_, {{refuse}}).status(), Status::CodecAborted);
}

TEST_F(Jpeg, TheScanStopsOnceItPassesTheBufferLessAMargin) {
  const Bytes whole = Must(codec_.compressInto(100'000, false, picture_));
  const auto size = static_cast<int32_t>(whole.size());
  // The scan may run up to the buffer size less 768. Here that limit is the size of the whole
  // stream, which the scan cannot pass.
  EXPECT_EQ(Must(codec_.compressInto(size + 768, false, picture_)), whole);

  // The scan ends 2 or 3 bytes before the stream, 4 when the padding of its last byte is stuffed.
  std::vector<ProgressPhase> phases;
  const auto record = [](ProgressPhase phase, Fixed, RefCon seen) -> ShortStatus {
    static_cast<std::vector<ProgressPhase>*>(seen)->push_back(phase);
    return Status::Ok;
  };
  // The limit is now size + 763 - 768 = size - 5. The scan ends at size - 4 at the earliest, so it
  // passes the limit whatever its padding.
  EXPECT_EQ(codec_.compressInto(size + 763, false, picture_, {{record, &phases}}).status(),
            Status::CodecSpoolError);
  // Progress is closed even when the frame fails.
  EXPECT_EQ(phases.back(), ProgressPhase::Close);
}

// The scan stops at the margin, and the stream is still ended within the buffer.
TEST_F(Jpeg, AStreamThatPassesTheMarginIsStillEnded) {
  Bytes output(1000);
  const Answer got = compressBand(codec_, output);
  EXPECT_EQ(got.status, Status::CodecSpoolError);
  const uint32_t size = got.dataSize;
  // The scan has to pass 1000 - 768 = 232 bytes before it stops, so a smaller size would mean that
  // it gave up early.
  ASSERT_GE(size, 1000u - 768u);
  ASSERT_LE(size, 1000u);
  EXPECT_EQ(LoadBig<uint16_t>(&output[0]), 0xFFD8);
  EXPECT_EQ(LoadBig<uint16_t>(&output[size - 2]), 0xFFD9);
}

// Notes what each call is handed; the call numbered `refused` (from 1) answers `answer`.
struct FlushScript {
  static ShortStatus Take(const uint8_t* data, int32_t count, RefCon refCon) {
    FlushScript& script = *static_cast<FlushScript*>(refCon);
    // The bytes are copied because the codec may fill the same buffer again after the flush.
    // Storing the call first makes the count its number, so a `refused` of 0 matches no call.
    script.calls.emplace_back(data, data + count);
    return std::ssize(script.calls) == script.refused ? script.answer : Status::Ok;
  }

  int refused = 0;
  Status answer = Status::CodecError;
  std::vector<Bytes> calls;
};

Bytes Joined(std::initializer_list<ByteSpan> pieces) {
  Bytes joined;
  for (const ByteSpan piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
  return joined;
}

// A header that fails in a frame's only band leaves what it wrote, which is ended with EOI and flushed; what
// a refused flush was handed goes again. The frame is answered as failed, with its size and similarity.
TEST_F(Jpeg, AStreamWhoseHeaderFailsIsStillEnded) {
  const Bytes exif = Random(3).bytes(65'523);
  const Bytes soi{0xFF, 0xD8}, eoi{0xFF, 0xD9};
  // The length counts itself, the 6 bytes of the Exif mark and the data: 0x0012 is 2 + 6 + 10, and
  // 0x9C48 is 2 + 6 + 40000.
  const Bytes shortHead{0xFF, 0xE1, 0x00, 0x12, 'E', 'x', 'i', 'f', 0, 0};  // 10 bytes of data
  const Bytes longHead{0xFF, 0xE1, 0x9C, 0x48, 'E', 'x', 'i', 'f', 0, 0};   // 40000 bytes, in two pieces
  const Bytes firstPiece(exif.begin(), exif.begin() + 32'000);
  // 65523 bytes are one more than the codec takes, so SOI and EOI alone remain. With 10 bytes, the
  // refused first call holds 12 bytes, which go again with EOI as 14. With 40000, call 1 delivers
  // those 12 and call 2 is refused, so the size is 12 + 32000 + 2: bytes handed over twice count
  // once.
  for (const auto& [exifSize, flushes, refused, answer, calls, dataSize] :
       {std::tuple{65'523, false, 0, Status::BadParameter, std::vector<Bytes>{}, 4u},
        {65'523, true, 0, Status::BadParameter, {Joined({soi, eoi})}, 4u},
        {10,
         true,
         1,
         Status::CodecSpoolError,
         {Joined({soi, shortHead}), Joined({soi, shortHead, eoi})},
         14u},
        {40'000,
         true,
         2,
         Status::CodecSpoolError,
         {Joined({soi, longHead}), firstPiece, Joined({firstPiece, eoi})},
         12u + 32'002u}}) {
    SCOPED_TRACE(exifSize);
    const JpegCodec codec;
    codec.set("exdi"_4cc, Bytes(exif.begin(), exif.begin() + exifSize));
    FlushScript script{.refused = refused};
    Bytes output(100'000);
    const Answer got =
        compressBand(codec, output, flushes ? CodecFlush{{FlushScript::Take, &script}} : CodecFlush{});
    // The script answers CodecError, but a refused flush of the headers is reported as
    // CodecSpoolError.
    EXPECT_EQ(got.status, answer);
    EXPECT_EQ(got.dataSize, dataSize);
    EXPECT_EQ(got.similarity, 0);
    EXPECT_EQ(script.calls, calls);
    if (!flushes) {
      EXPECT_EQ(Bytes(output.begin(), output.begin() + 4), Joined({soi, eoi}));
    }
  }

  // Where the frame goes on in more bands, they write no scan after the failed header and keep answering its
  // failure; the last one ends the stream.
  const JpegCodec codec;
  codec.set("exdi"_4cc, exif);
  Bytes output(100'000);
  // The bands are whole rows of MCUs. compressBand makes a new description for each, so the first
  // band's failure has to last without it, from one call to the next on the same codec.
  for (const auto& [top, stop] : {std::pair{0, 16}, {16, 32}, {32, 41}}) {
    const Answer got = compressBand(codec, output, {}, top, stop);
    EXPECT_EQ(got.status, Status::BadParameter);
    if (stop == 41) {
      EXPECT_EQ(got.dataSize, 4u);
    }
  }
  EXPECT_EQ(Bytes(output.begin(), output.begin() + 4), Joined({soi, eoi}));
}

// The headers' own flush, when refused, keeps them to go with the end; a restart marker's flush counts its
// bytes as handed over, answers as the procedure did, and the end follows alone.
TEST_F(Jpeg, ARefusedFlushStillEndsTheStream) {
  for (const uint16_t interval : {0, 1}) {
    const JpegCodec codec;
    ASSERT_OK(JpegCompressorSetRestartInterval(codec, interval));
    // Without restarts the refused call is the first, with the headers. With an interval of 1 the
    // headers pass and call 2, which ends in a restart marker, is refused. One more call brings
    // the end, which makes 2 or 3.
    FlushScript script{.refused = interval + 1};
    Bytes output(100'000);
    const Answer got = compressBand(codec, output, {{FlushScript::Take, &script}});
    ASSERT_EQ(script.calls.size(), 2u + interval);
    const Bytes eoi{0xFF, 0xD9};
    if (interval == 0) {
      EXPECT_EQ(got.status, Status::CodecSpoolError);
      EXPECT_EQ(script.calls[1], Joined({script.calls[0], eoi}));
      EXPECT_EQ(got.dataSize, script.calls[1].size());
    } else {
      EXPECT_EQ(got.status, Status::CodecError);
      // 0xD0 is the second byte of RST0, the first restart marker.
      EXPECT_EQ(script.calls[1].back(), 0xD0);
      EXPECT_EQ(script.calls[2], eoi);
      EXPECT_EQ(got.dataSize, script.calls[0].size() + script.calls[1].size() + 2);
    }
  }
}

TEST_F(Jpeg, ABandStartsAtItsLeftEdgeWhateverThePixelSize) {
  uint8_t pixels[64] = {};
  for (const int16_t bits : {8, 16, 32}) {
    const PixelMapRecord map{
        .baseAddress = pixels, .rowBytes = 32, .bounds = Rect::At(2, 1, 2, 1), .pixelSize = bits};
    // One row down is 32 bytes and two pixels across are 2 * bits / 8, so the offsets are 34, 36
    // and 40.
    EXPECT_EQ(BandPixels(map).data, pixels + 32 + bits / 4);
  }
}

// A source that no converter reads, and a flushed buffer too small for one MCU, are refused before anything
// is written: the description keeps its data size, and the parameters their similarity.
TEST_F(Jpeg, FramesThatCannotBeMadeAreRefusedAtOnce) {
  const auto refuse = [](const uint8_t*, int32_t, RefCon) -> ShortStatus { return Status::CodecError; };
  const CodecFlush flush{{refuse}};
  for (const auto& [pixelSize, bufferSize, flushes, answer] :
       {std::tuple{int16_t{24}, 100'000, false, Status::BadParameter},
        {16, 100'000, false, Status::BadParameter},
        {32, 20, true, Status::CodecSpoolError}}) {
    // The output starts as zeros and stays far larger than the 20 bytes named in the third case,
    // so a write shows even beyond them.
    Bytes pixels(4 * 32 * 16, 100), output(100'000);
    const OwnedHandle description =
        Must(NewImageDescription({.width = 32, .height = 16, .dataSize = 1234, .depth = 24}));
    CodecCapabilityRecord capabilities{};
    CompressBandParams params{.description = description,
                              .data = output.data(),
                              .bufferSize = bufferSize,
                              .stopLine = 16,
                              .conditionFlags = kFirstBand | kLastBand,
                              .capabilities = &capabilities,
                              .flush = flushes ? flush : CodecFlush{},
                              .source = {.baseAddress = pixels.data(),
                                         .rowBytes = 4 * 32,
                                         .bounds = Rect::OfSize(32, 16),
                                         .pixelSize = pixelSize},
                              .spatialQuality = kNormalQuality,
                              .similarity = FixedFromInt(7)};
    EXPECT_EQ(ImageCompressorBandCompress(codec_, params), answer);
    EXPECT_EQ(ImageDescriptionOf(description).dataSize, 1234u);
    EXPECT_EQ(params.similarity, FixedFromInt(7));
    EXPECT_EQ(std::ranges::count(output, 0), std::ssize(output));
  }
}

TEST_F(Jpeg, ProfilesAndExifDataPassThroughASmallBuffer) {
  Bytes profile = Random().bytes(70'000);
  // Bytes 16 to 19 of an ICC profile hold the signature of its colour space.
  StoreBig<FourCC>(&profile[16], "RGB "_4cc);
  // This is the longest Exif data that passes; one byte more is refused at the end of the test.
  const Bytes exif = Random(2).bytes(65'522);
  codec_.set("iccp"_4cc, profile);
  codec_.set("exdi"_4cc, exif);

  const Bytes stream = Must(codec_.compressInto(2000, true, picture_));
  EXPECT_GT(Psnr(DecodeOutside(stream), picture_), 30);
  auto segments = Segments(stream);
  EXPECT_FALSE(segments.contains(0xE0));
  EXPECT_TRUE(std::ranges::equal(ByteSpan(segments[0xE1]).subspan(6), exif));
  // The profile is cut into 32000, 32000 and 6000 bytes, each behind 12 bytes of identifier, the
  // piece's number and the number of pieces. The third piece starts at 2 * 32014, and 12 bytes on
  // it reads 3 of 3.
  ASSERT_EQ(segments[0xE2].size(), profile.size() + 3 * 14);
  EXPECT_EQ(LoadBig<uint16_t>(&segments[0xE2][2 * 32014 + 12]), 0x0303);
  EXPECT_EQ(stream, codec_.compress(picture_));

  // Depth 40 is gray, and the RGB profile is left out of such a stream.
  EXPECT_FALSE(Segments(codec_.compress(picture_, {.depth = 40})).contains(0xE2));
  EXPECT_EQ(codec_.compressInto(2000, false, picture_).status(), Status::CodecSpoolError);
  codec_.set("exdi"_4cc, Bytes(65'523));
  EXPECT_EQ(codec_.compressInto(200'000, false, picture_).status(), Status::BadParameter);
}

TEST_F(Jpeg, CustomTablesAreUsedAndBadOnesRefused) {
  const Picture expected = DecodeOutside(codec_.compress(picture_));
  // A DC symbol is the bit length of a difference, here 0 to 11. The 16 at the end is out of range
  // and is reached by a count of 13.
  const Bytes symbols{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 16};
  // The count at index i is the number of codes of i + 1 bits; short lists are filled up with
  // zeros to the 16 lengths.
  const auto setDc = [&](Bytes counts) {
    counts.resize(16);
    return JpegCompressorSetHuffmanTable(codec_, 0, true, counts.data(), symbols.data());
  };
  EXPECT_OK(setDc({0, 0, 0, 12}));
  // Byte 0 is the table's class and number, so the count for 4 bits is at 1 + 3.
  EXPECT_EQ(Segments(codec_.compress(picture_))[0xC4][4], 12);
  EXPECT_TRUE(DecodeOutside(codec_.compress(picture_)) == expected);
  // A refused table leaves the typical one of T.81, K.3, in the place of the one held before.
  const Bytes typicalCounts{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  // {3} asks for three codes of 1 bit where two exist, {1, 2} uses up even the code of all ones,
  // which JPEG keeps free, and {0, 0, 0, 13} takes in the symbol 16.
  for (const Bytes& counts : {Bytes{3}, Bytes{1, 2}, Bytes{0, 0, 0, 13}}) {
    ASSERT_OK(setDc({0, 0, 0, 12}));
    EXPECT_EQ(setDc(counts), Status::BadParameter);
    const Bytes dht = Segments(codec_.compress(picture_))[0xC4];
    EXPECT_TRUE(std::ranges::equal(ByteSpan(dht).subspan(1, 16), typicalCounts));
  }
  // Codes of 15 and 16 bits have room for these counts, but 400 symbols are more than the 256
  // values of a byte.
  const Bytes many{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200, 200};
  EXPECT_EQ(JpegCompressorSetHuffmanTable(codec_, 1, false, many.data(), Bytes(400).data()),
            Status::BadParameter);
  EXPECT_TRUE(DecodeOutside(codec_.compress(picture_)) == expected);

  EXPECT_OK(setDc({1}));  // a code for size 11 alone
  // The table itself is accepted; the sizes without a code are met when the frame is coded.
  EXPECT_EQ(codec_.compressInto(9000, false, picture_).status(), Status::CodecError);
  // Null pointers bring the typical table back, without which the frames below would fail too.
  EXPECT_OK(JpegCompressorSetHuffmanTable(codec_, 0, true, nullptr, nullptr));

  // The length 67 is 2 + 1 + 64, and the 1 after it means 8-bit values for table 1.
  Bytes segment{0xFF, 0xDB, 0, 67, 1};
  for (uint8_t value = 0; value < 64; ++value) segment.push_back(value);
  // One byte short of its stated length, the segment is passed over and the tables in use stay.
  codec_.set("jpqt"_4cc, Bytes(segment.begin(), segment.end() - 1));
  EXPECT_TRUE(DecodeOutside(codec_.compress(picture_)) == expected);
  codec_.set("jpqt"_4cc, segment);
  const Bytes tables = Segments(codec_.compress(picture_))[0xDB];
  // The first value was given as 0, which cannot divide, and the codec writes 1 for it. The copy
  // is changed after compressing, so that the codec did get the 0.
  segment[5] = 1;
  EXPECT_TRUE(std::ranges::equal(ByteSpan(tables).last(65), ByteSpan(segment).last(65)));
}

}  // namespace
}  // namespace kv::test
