// The Motion-JPEG types: fields, transcoding, combining, and the settings that choose among them.
#include "image_codecs/jpeg/jpeg_fixture.h"
#include "support/dialog_script.h"
#include "support/host_calls.h"
#include "support/random.h"

namespace kv::test {
namespace {

// The tests compress small pictures as two fields and check each field by its header, by decoding
// it with an independent JPEG library, or by transcoding it. The header words give the field's
// size, the offsets of its parts and the place of the next field, and most checks navigate by
// them. The helpers read that header, take alternate rows from a picture and run a transcode to
// the other of the two types. The remaining tests cover buffer limits, stops, damaged input,
// combining and the settings dialog.
constexpr FourCC kA = "mjpa"_4cc;
constexpr FourCC kB = "mjpb"_4cc;

// Each test gets a new fixture, so settings made on one test's compressors don't reach another.
// The base class is constructed first and destroyed last, so the host outlives both instances.
class MotionJpeg : public HostTest {
 protected:
  const JpegCodec formatA_{kA};
  const JpegCodec formatB_{kB};
  const Picture picture_ = Clip{.width = 40, .height = 22, .noise = 30}.frame(0);
};

// The words of the first field header in `field`, from its size on.
std::array<uint32_t, 8> HeaderOf(ByteSpan field) {
  // Reading starts behind the first "mjpg" tag, wherever it stands, so the same helper serves both
  // types. The data must contain the tag.
  ByteReader in(field.subspan(std::ranges::search(field, std::string_view("mjpg")).end() - field.begin()));
  std::array<uint32_t, 8> words;
  // The order is field size, padded size, offset of the next field, then the offsets of the
  // quantization tables, Huffman tables, frame header, scan header and scan data.
  for (uint32_t& word : words) word = in.big<uint32_t>();
  return words;
}

Picture EveryOtherRow(const Picture& picture, int first) {
  // Rounds up for the field that holds row 0: 21 rows split into 11 and 10.
  Picture field(picture.width, (picture.height - first + 1) / 2);
  for (int y = 0; y < field.height; ++y)
    std::copy_n(picture.pixel(0, first + 2 * y), picture.rowBytes(), field.pixel(0, y));
  return field;
}

Result<Bytes> Transcode(FourCC from, const Bytes& frame, FourCC vendor = 0) {
  KV_TRY_ASSIGN(const OwnedHandle source, NewImageDescription({.codecType = from, .vendor = vendor}));
  OwnedHandle description;
  OwnedTranscodeSequence sequence;
  // The target is always the other of the two types.
  KV_TRY(HostBeginImageTranscodeSequence(sequence.out(), source, from == kA ? kB : kA, description.out(),
                                         nullptr, 0));
  uint8_t* data = nullptr;
  int32_t size = 0;
  KV_TRY(HostTranscodeFrame(sequence, frame.data(), frame.size(), &data, &size));
  // The host hands over the block; the owner frees it once the bytes have been copied into the
  // result.
  const OwnedPointer block(data);
  return Bytes(data, data + size);
}

TEST_F(MotionJpeg, EachFieldIsAJpegAtTheOffsetsOfItsHeader) {
  // The odd height makes the two fields differ in size.
  const Picture picture = Clip{.width = 40, .height = 21}.frame(0);
  for (const uint8_t dominance : {1, 2}) {
    formatA_.set("fdom"_4cc, {dominance});
    const CodedVideo video = formatA_.video(picture, {.spatialQuality = 1024});
    ByteSpan rest = video.frames[0].bytes;
    // Gives first rows 0 and 1 for a dominance of 1, and 1 and 0 for 2, in the order in which the
    // fields are stored.
    for (const int firstRow : {dominance - 1, 2 - dominance}) {
      const auto [size, padded, next, dqt, dht, sof, sos, scan] = HeaderOf(rest);
      for (const auto& [offset, marker] :
           {std::pair{dqt, 0xFFDB}, {dht, 0xFFC4}, {sof, 0xFFC0}, {sos, 0xFFDA}, {size - 2, 0xFFD9}}) {
        // Offsets count from the start of the field, not of the frame, which is why `rest` always
        // begins at the current field.
        EXPECT_EQ(LoadBig<uint16_t>(&rest[offset]), marker);
      }
      // The scan header takes a two-byte marker and twelve bytes for three components.
      EXPECT_EQ(scan, sos + 14);
      EXPECT_EQ(padded % 16, 0u);
      // The last field has no successor and says so with a zero.
      EXPECT_EQ(next, padded == rest.size() ? 0 : padded);
      // Only the unpadded size goes to the decoder, so the field has to be a complete JPEG by
      // itself.
      EXPECT_GT(Psnr(DecodeOutside(rest.first(size)), EveryOtherRow(picture, firstRow)), 41);
      rest = rest.subspan(padded);
    }
    EXPECT_TRUE(rest.empty());
    EXPECT_GT(Psnr(DecompressVideo(video)[0], picture), 41);
  }
}

TEST_F(MotionJpeg, OnlyFinishedFieldsAreFlushed) {
  const Bytes whole = formatB_.compress(picture_);
  const auto padded = static_cast<int32_t>(HeaderOf(whole)[1]);
  // A field's scan stops once it comes within 768 bytes of the buffer's end.
  EXPECT_EQ(Must(formatB_.compressInto(padded + 768 + 64, true, picture_)), whole);
  // The first field reaches the limit before it is complete, and there is no finished field whose
  // flushing could make room.
  EXPECT_EQ(formatB_.compressInto(padded + 700, true, picture_).status(), Status::CodecSpoolError);
}

// Pre-compress appends the raw extensions of the fields and of the source's gamma to the description.
TEST_F(MotionJpeg, PreCompressAppendsTheFieldsAndTheGamma) {
  const OwnedWorld world = WorldWith(picture_);
  const PixelMapRecord& source = RecordOf<PixelMapRecord>(HostGetOffscreenWorldPixelMap(world));
  // The gamma has to be set before the record is copied into the parameters below. `source` is a
  // reference to the same record, so it shows the change.
  ASSERT_OK(HostSetPixelMapGamma(RecordOf<PixelMapRecord>(HostGetOffscreenWorldPixelMap(world)), 0x1CCCC));
  // The second byte of the extension is 1 when the field with row 0 comes first and 6 when the
  // other does. With a single field it is 0, whatever the dominance.
  for (const auto& [count, dominance, fields] :
       {std::tuple{uint8_t{2}, uint8_t{1}, Bytes{2, 1}}, {2, 2, {2, 6}}, {1, 2, {1, 0}}}) {
    formatA_.set("fiel"_4cc, {count});
    formatA_.set("fdom"_4cc, {dominance});
    const OwnedHandle description = Must(NewImageDescription({.width = 40, .height = 22, .depth = 24}));
    CodecCapabilityRecord capabilities{};
    CompressBandParams params{.description = description, .capabilities = &capabilities, .source = source};
    HostCallLog log;
    ASSERT_OK(ImageCompressorPreCompress(formatA_, params));
    log.stop();
    EXPECT_EQ(log.of(HostAddImageDescriptionExtension).size(), 2u);
    // The extensions have to be added as raw data, not by way of the property call.
    EXPECT_TRUE(log.of(HostSetImageDescriptionProperty).empty());
    EXPECT_EQ(Must(ImageExtension(description, "fiel"_4cc)), fields);
    EXPECT_EQ(Must(ImageExtension(description, "gama"_4cc)), (Bytes{0x00, 0x01, 0xCC, 0xCC}));
  }
}

// A stop asked for by the progress procedure ends the scan of each field, and every field is still made; so
// does a scan that fails for want of a code.
TEST_F(MotionJpeg, AStoppedFrameStillHasItsFields) {
  std::vector<ProgressPhase> phases;
  const auto stop = [](ProgressPhase phase, Fixed, RefCon seen) -> ShortStatus {
    static_cast<std::vector<ProgressPhase>*>(seen)->push_back(phase);
    // Only the opening call is refused. Its error code is not passed on: the caller sees
    // CodecAborted instead.
    return phase == ProgressPhase::Open ? Status::CodecError : Status::Ok;
  };
  EXPECT_EQ(formatA_.compressInto(100'000, false, picture_, {{stop, &phases}}).status(),
            Status::CodecAborted);
  // One pair for each field, and no update in between, because the scan ends as soon as it is
  // opened.
  EXPECT_EQ(phases, (std::vector{ProgressPhase::Open, ProgressPhase::Close, ProgressPhase::Open,
                                 ProgressPhase::Close}));

  // The first list gives the number of codes of each length from 1 to 16 bits, so this table has a
  // single one-bit code. The first DC difference of another size can't be written.
  Bytes counts(16), symbols{11};
  counts[0] = 1;  // a DC code for size 11 alone
  ASSERT_OK(JpegCompressorSetHuffmanTable(formatA_, 0, true, counts.data(), symbols.data()));
  const OwnedWorld source = WorldWith(picture_);
  const OwnedHandle description = Must(NewHandle());
  // The frame is compressed into a local buffer because compressInto returns no bytes on failure,
  // and here the bytes left behind matter.
  Bytes frame(100'000);
  EXPECT_EQ(HostCompressImage(HostGetOffscreenWorldPixelMap(source), nullptr, 24, kNormalQuality, 0, formatA_,
                              nullptr, 0, 100'000, nullptr, nullptr, description, frame.data()),
            Status::CodecError);
  const auto first = HeaderOf(frame);
  ASSERT_GT(first[0], 2u);
  // The first field still points to a second one directly behind its padding.
  EXPECT_EQ(first[2], first[1]);
  const auto second = HeaderOf(ByteSpan(frame).subspan(first[1]));
  ASSERT_GT(second[0], 2u);
  EXPECT_EQ(second[2], 0u);
  EXPECT_EQ(LoadBig<uint16_t>(&frame[first[0] - 2]), 0xFFD9);
  EXPECT_EQ(LoadBig<uint16_t>(&frame[first[1] + second[0] - 2]), 0xFFD9);
  // The data size covers both padded fields although the call reported an error.
  EXPECT_EQ(ImageDescriptionOf(description).dataSize, first[1] + second[1]);
}

TEST_F(MotionJpeg, TranscodingKeepsEveryPixel) {
  const VideoCoding best{.spatialQuality = 1024};
  const Bytes a = formatA_.compress(picture_, best);
  Bytes b = formatB_.compress(picture_, best);
  // In this type the tables are found at offset 48 of the field.
  EXPECT_EQ(HeaderOf(b)[3], 48u);
  const auto fields = [](ByteSpan frame) {
    // The decoder stops at the end of the first JPEG, so the whole frame can be passed for field
    // one; the second starts at the offset that the header names. Both arguments must be of the
    // first type, which is a plain JPEG stream.
    return std::pair(DecodeOutside(frame), DecodeOutside(frame.subspan(HeaderOf(frame)[2])));
  };
  EXPECT_TRUE(fields(Must(Transcode(kB, Must(Transcode(kA, a))))) == fields(a));
  EXPECT_TRUE(fields(Must(Transcode(kB, b))) == fields(a));

  // An old writer's field size is not looked at.
  b = Must(Transcode(kA, a));
  // The field size is the first word after the tag, at byte 8 of this type.
  StoreBig<uint32_t>(&b[8], 0);
  EXPECT_EQ(Transcode(kB, b).status(), Status::BadCodecData);
  EXPECT_TRUE(fields(Must(Transcode(kB, b, "rop1"_4cc))) == fields(a));
}

TEST_F(MotionJpeg, TruncatedAndDamagedFramesAreRefused) {
  Random random;
  for (const auto& [type, frame] :
       {std::pair{kA, formatA_.compress(picture_)}, {kB, formatB_.compress(picture_)}}) {
    // The last 16 bytes are left out, since a cut there may remove nothing but padding.
    for (size_t size = 1; size + 16 < frame.size(); size += 3) {
      ASSERT_EQ(Transcode(type, Bytes(frame.begin(), frame.begin() + size)).status(), Status::BadCodecData)
          << size;
    }
    for (int i = 0; i < 1000; ++i) {
      Bytes damaged = frame;
      // The new byte may equal the old one or fall into picture data, so success is allowed too.
      // What is ruled out is any other status.
      damaged[random.between(0, 700)] = static_cast<uint8_t>(random.next());
      ASSERT_THAT(Transcode(type, damaged).status(), ::testing::AnyOf(Status::Ok, Status::BadCodecData));
    }
  }
  ASSERT_OK(JpegCompressorSetRestartInterval(formatA_, 2));
  // A frame with restart intervals can't be transcoded, and the second type rejects the setting
  // itself.
  EXPECT_EQ(Transcode(kA, formatA_.compress(picture_)).status(), Status::BadCodecData);
  EXPECT_EQ(JpegCompressorSetRestartInterval(formatB_, 2), Status::BadSelector);
}

TEST_F(MotionJpeg, FieldsOfTwoFramesCombine) {
  for (const JpegCodec* codec : {&formatA_, &formatB_}) {
    const CodedVideo one = codec->video(picture_);
    CodedVideo two = codec->video(NoisePicture(40, 22));
    const Bytes first = one.frames[0].bytes;
    // The inputs are copied because the output is written into the bytes of `two`, which would
    // otherwise be overwritten while being read.
    const Bytes second = two.frames[0].bytes;
    // Decoded now, as the first combination replaces this frame.
    const Picture before = DecompressVideo(two)[0];
    Bytes& combined = two.frames[0].bytes;
    const auto combine = [&](uint32_t flags, int32_t firstSize, int32_t secondSize = 0) {
      // Room is restored on every call, because the previous one cut the buffer down to its
      // result.
      combined.resize(20'000);
      int32_t size = 0;
      const Status status =
          ImageCodecExtractAndCombineFields(*codec, flags, first.data(), firstSize, one.description,
                                            second.data(), secondSize != 0 ? secondSize : second.size(),
                                            two.description, combined.data(), &size, one.description);
      combined.resize(size);
      return status;
    };
    // Takes the second field of input 1 as the first output field, and the first field of input 2
    // as the second, as the two comparisons show.
    ASSERT_OK(combine(0x04 | 0x20, first.size()));
    const Picture after = DecompressVideo(two)[0];
    EXPECT_TRUE(EveryOtherRow(after, 0) == EveryOtherRow(DecompressVideo(one)[0], 1));
    EXPECT_TRUE(EveryOtherRow(after, 1) == EveryOtherRow(before, 0));

    // The second field of input 2 takes the place of the field chosen besides it, when it is there.
    const Picture unchanged = DecompressVideo(one)[0];
    // A secondSize of 0 stands for the whole input. With only 100 bytes the second field is
    // missing, and the field of input 1 chosen for the same place is used.
    for (const int32_t secondSize : {0, 100}) {
      ASSERT_OK(combine(0x01 | 0x40 | 0x02, first.size(), secondSize));
      const Picture chosen = DecompressVideo(two)[0];
      EXPECT_TRUE(EveryOtherRow(chosen, 0) ==
                  (secondSize == 0 ? EveryOtherRow(before, 1) : EveryOtherRow(unchanged, 0)));
      EXPECT_TRUE(EveryOtherRow(chosen, 1) == EveryOtherRow(unchanged, 0));
    }

    // The second field of input 1 is needed, so even one missing byte is an error.
    for (const int32_t size : {100, static_cast<int32_t>(first.size()) - 1})
      EXPECT_EQ(combine(0x04 | 0x20, size), Status::BadCodecData);
    // This flag fills only the first output field and leaves the second without a source.
    EXPECT_EQ(combine(0x01, first.size()), Status::BadCodecData);
    // The sizes in the two descriptions must agree. This comes last, since the altered description
    // would spoil the other combinations.
    ImageDescriptionOf(two.description).width = 8;
    EXPECT_EQ(combine(0x04 | 0x20, first.size()), Status::CodecCannotDo);
  }
}

std::string TextOf(ComponentInstance codec) {
  OwnedHandle text;
  Must(ImageCompressorGetSettingsAsText(codec, text.out()));
  return {BytesOf(text).begin(), BytesOf(text).end()};
}

TEST_F(MotionJpeg, TheDialogKeepsItsChoicesConsistent) {
  // A count of 3 is accepted and shown as 2.
  formatA_.set("fiel"_4cc, {3});
  EXPECT_EQ(TextOf(formatA_), "Fields: 2\rFirst field: even rows\r");

  const OwnedHandle settings = Must(NewHandle());
  DialogScript script;
  // The two scripts are used up in order, one for each settings request below: the first dialog is
  // canceled, the second confirmed.
  script.click(4).cancel();
  script.click(9)
      .check([](const DialogView& dialog) { EXPECT_FALSE(dialog[7].enabled); })
      .click(10)
      .click(5)
      .ok();
  EXPECT_OK(ImageCompressorRequestSettings(formatA_, settings, nullptr, nullptr));
  // Canceling counts as success and leaves the handle empty, so the caller has to look at the data
  // to tell the difference.
  EXPECT_TRUE(BytesOf(settings).empty());
  EXPECT_OK(ImageCompressorRequestSettings(formatA_, settings, nullptr, nullptr));

  // A new instance has none of the changes made to formatA_, so its text can come only from the
  // settings in the handle.
  const JpegCodec fresh(kA);
  const JpegCodec still;
  // The same settings go to three types, and each shows only what applies to it: no RFC line for
  // the second type, and no field lines for plain JPEG.
  for (const JpegCodec* codec : {&fresh, &formatB_, &still})
    EXPECT_OK(ImageCompressorSetSettings(*codec, settings));
  EXPECT_EQ(TextOf(fresh), "Fields: 2\rFirst field: odd rows\rRFC 2435\r");
  EXPECT_EQ(TextOf(formatB_), "Fields: 2\rFirst field: odd rows\r");
  EXPECT_EQ(TextOf(still), "RFC 2435\r");
  // The restart interval is 3, and three units of 16 pixels cover a row of 40. Reading stops at
  // the first scan, so this checks the first field only.
  EXPECT_EQ(Segments(fresh.compress(picture_))[0xDD], (Bytes{0, 3}));
}

}  // namespace
}  // namespace kv::test
