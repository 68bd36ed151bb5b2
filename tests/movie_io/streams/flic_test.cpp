/*
 * Exports small pictures as FLIC animations and takes them back through ffmpeg, the importer and
 * the decoder alone, then gives the importer and the decoder damaged or hand-made bytes. Exports
 * go through exporter_ into path_, and most tests read the bytes back to compare, alter or slice
 * them. Dialog settings stay in exporter_, so a script has to run before the export it should
 * affect. Offsets count a 128-byte file header, a 16-byte frame header and 6 bytes ahead of a
 * chunk's data.
 */
#include <filesystem>
#include <random>

#include "stream_fixture.h"
#include "support/dialog_script.h"
#include "support/guarded_drawing.h"

namespace kv::test {
namespace {

// Frames that need a byte run, a delta with wide gaps, a copy, a black chunk and a byte run again.
std::vector<Picture> EveryKindOfFrame(int width) {
  const Picture flat = FlatPicture(width, 6, 255, 0, 0);
  Picture changed = flat, noise = NoisePicture(width, 6);
  // Between pixels 1 and 300 lie 298 unchanged ones, more than a one-byte skip count holds, so one
  // skip can't cross the gap. Index 2 is green, which turns red into yellow.
  for (const int x : {0, 1, 300, width - 1}) changed.pixel(x, 3)[2] = 255;
  // Samples of only 0 or 255 leave at most eight colours, so exact results can be expected from
  // each palette tried and from 5- and 6-bit channels.
  for (uint8_t& sample : noise.argb) sample = sample & 0x80 ? 255 : 0;
  for (size_t i = 0; i < noise.argb.size(); i += 4) noise.argb[i] = 255;
  return {flat, changed, noise, FlatPicture(width, 6, 0, 0, 0), changed, changed};
}

class Flic : public StreamTest<"FLI "_4cc> {
 protected:
  // Each picture lasts 60 of 600 units, so picture i of an import is drawn at 60 * i.
  Bytes animation(std::span<const Picture> pictures) const {
    const OwnedMovie movie = Must(NewMovie());
    AddRawVideoTrack(movie, pictures, {600, 60});
    return exported(movie);
  }
};

TEST_F(Flic, PicturesReturnExactlyWithEveryPalette) {
  for (const int16_t paletteButton : {4, 5, 6}) {
    DialogScript script;
    script.click(paletteButton).ok();
    ASSERT_TRUE(runDialog());
    const std::vector<Picture> even = EveryKindOfFrame(600), odd = EveryKindOfFrame(601);
    // Only the file left in path_ matters here; ffmpeg reads it before the odd export overwrites
    // it.
    animation(even);
    Bytes expected;
    for (const Picture& picture : even) std::ranges::copy(ToRgb(picture), std::back_inserter(expected));
    EXPECT_TRUE(ffmpeg("-i " + path_ + " -pix_fmt rgb24 -f rawvideo") == expected);

    ASSERT_OK(import(animation(odd)));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(MaxDifference(DrawMovie(imported_, 60 * i), odd[i]), 0) << i;
  }
}

TEST_F(Flic, DecodesAtEveryDepthAndSurvivesDamage) {
  using namespace pixel_format;
  const std::vector<Picture> pictures = EveryKindOfFrame(301);
  const Bytes file = animation(pictures);
  const ImageFormatDescription image{.codecType = "flic"_4cc, .width = 301, .height = 6, .depth = 24};
  CodedVideo video{Must(NewImageDescription(image))};
  // Each frame begins with its own 32-bit size, so the slice just taken leads to the next.
  for (size_t at = 128; at < file.size(); at += video.frames.back().bytes.size())
    video.frames.push_back({Bytes(&file[at], &file[at] + LoadLittle<uint32_t>(&file[at]))});
  for (const PixelFormat format :
       {kIndexed8, kRgb555, kRgb555Little, kRgb565Little, kRgb24, kBgr24, kArgb, kBgra})
    EXPECT_EQ(MeanPsnr(DecompressVideo(video, format), pictures), kPsnrOfEqual) << format;

  std::mt19937 random(1);
  for (int round = 0; round < 600; ++round) {
    Bytes frame = video.frames[round % 6].bytes;
    // The low byte of the first chunk's type, so that a chunk is often read as another kind.
    frame[20] = std::array<uint8_t, 6>{4, 7, 11, 12, 15, 16}[random() % 6];
    frame[16 + random() % std::min<size_t>(frame.size() - 16, 20)] = static_cast<uint8_t>(random());
    if (round % 50 == 0) StoreLittle<uint32_t>(&frame[16], 0);
    EXPECT_OK(DrawFrame(image, frame, {}).status());
  }
}

TEST_F(Flic, DrawsTheChunksOfOlderFiles) {
  Bytes frame(16);
  frame.insert(frame.end(), {16, 0, 0, 0, 11, 0, 1, 0, 1, 2, 63, 0, 16, 0, 63, 0});  // 6-bit colours 1 and 2
  frame.insert(frame.end(), {17, 0, 0, 0, 12, 0, 1, 0, 1, 0, 2, 1, 1, 2, 0, 0xFE, 1});  // the second line
  frame[0] = static_cast<uint8_t>(frame.size());
  // The first line and pixel 0 of the second are skipped and keep their bytes, 4 + 1 pixels. Then
  // come one pixel of colour 2 and, from the count 0xFE or -2, two of colour 1, whose 6-bit 16
  // widens to 65.
  Bytes expected(5 * 3, kUntouchedByte);
  expected.insert(expected.end(), {0, 255, 0, 255, 0, 65, 255, 0, 65});
  const ImageFormatDescription image{.codecType = "flic"_4cc, .width = 4, .height = 2, .depth = 24};
  EXPECT_EQ(Must(DrawFrame(image, frame, {pixel_format::kRgb24})), expected);
}

TEST_F(Flic, HostileFilesAreRefused) {
  const Bytes good = animation(EveryKindOfFrame(301));
  Bytes file = good;
  // The count byte that follows is 0 and stands for 256, so the entries would run to 256, past the
  // last one, 255.
  file[128 + 16 + 6 + 2] = 1;  // 256 colours from entry 1 on
  EXPECT_EQ(import(file), Status::BadParameter);
  file = good;
  file[4] = 0x11;  // FLI, with a block whose size wraps round to the header
  file[128 + 4] = 0;
  StoreLittle<uint32_t>(&file[128], 0u - 128);
  EXPECT_EQ(import(file), Status::EndOfData);
  EXPECT_EQ(import(ByteSpan(good).first(good.size() - 1)), Status::EndOfData);
  // Each import starts a new movie, so this speaks for the truncated file alone.
  EXPECT_EQ(HostGetMovieTrackCount(imported_), 0);
}

// The header counts frames in 16 bits. More are refused before the file is made where the duration tells of
// them, and otherwise take their unfinished file with them.
TEST_F(Flic, RefusesMoreFramesThanTheHeaderCounts) {
  const Picture picture = FlatPicture(1, 1, 0, 0, 0);
  const OwnedMovie movie = Must(NewMovie());
  AddRawVideoTrack(movie, {&picture, 1}, {600, 60 * 65537});
  EXPECT_EQ(ExportMovie(exporter_, movie, path_), Status::BadParameter);
  EXPECT_FALSE(std::filesystem::exists(path_));

  // A client's frames of 1/10 s, at the exporter's 10 a second.
  const struct {
    uint32_t frames;
    bool toldDuration;
    Status status;
  } kCases[] = {
      {65535, true, Status::Ok}, {65536, true, Status::BadParameter}, {65536, false, Status::BadParameter}};
  for (const auto& [frames, toldDuration, status] : kCases) {
    SCOPED_TRACE(std::to_string(frames) + (toldDuration ? " told" : " untold"));
    int requests = 0;
    ClientSource source{
        kVideoMedia, 600, static_cast<TimeValue>(60 * frames),
        Must(NewImageDescription({.codecType = kRawImageType, .width = 1, .height = 1, .depth = 32})),
        [&](ExportDataRequest& request) {
          ++requests;
          request.data = picture.argb.data();
          request.dataSize = static_cast<uint32_t>(picture.argb.size());
          request.durationPerSample = 60;
          return Status::Ok;
        }};
    // Without this answer the excess shows only while frames are being requested, when the file
    // already exists.
    if (toldDuration) source.answer("dura"_4cc, TimeRecord{source.end, 600});
    const OwnedComponent exporter = OpenExporter("FLI "_4cc);
    source.addTo(exporter);
    ASSERT_EQ(ExportSources(exporter, path_), status);
    if (status == Status::Ok) {
      EXPECT_EQ(LoadLittle<uint16_t>(&ReadFile(path_)[6]), frames) << "the header's count";
      // The next case expects no file at path_.
      std::filesystem::remove(path_);
    } else {
      EXPECT_FALSE(std::filesystem::exists(path_));
      EXPECT_EQ(requests == 0, toldDuration) << "refused before the first frame";
    }
  }
}

TEST_F(Flic, TheDialogTakesOnlyUsableRates) {
  DialogScript script;
  script.choose(11, "25").check([](const DialogView& dialog) { EXPECT_EQ(dialog[10].text, "25"); });
  // 0 and 513 each beep at OK and leave the dialog open; the x beeps too and is dropped. The comma
  // is a decimal point, so 12.5 remains, as Fixed 12.5 * 65536 = 0xC8000.
  script.type(10, "0").ok().type(10, "513").ok().type(10, "12,x5");
  script.check([](const DialogView& dialog) { EXPECT_EQ(dialog.beeps, 3); }).ok();
  ASSERT_TRUE(runDialog());
  const OwnedAtomContainer settings = SettingsOf(exporter_);
  EXPECT_EQ(AtomRef(settings).child("time"_4cc)->value<Fixed>("fps "_4cc), 0xC8000);
}

}  // namespace
}  // namespace kv::test
