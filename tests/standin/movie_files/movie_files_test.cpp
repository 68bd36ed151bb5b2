// The stand-in's movie files.
#include "host/movie_files.h"

#include <algorithm>
#include <string_view>

#include "host/user_data.h"
#include "support/host_test.h"
#include "support/movie_frames.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

class MovieFiles : public HostTest {
 protected:
  MovieFiles() {
    const RgbColor colors[] = {{0xFFFF, 0, 0}, {0, 0x8080, 0}, {0x1111, 0x2222, 0xEEEE}};
    const OwnedColorTable table = Must(NewColorTable(colors));
    const VideoCoding indexed{
        .codecType = kRawImageType, .depth = 8, .temporalQuality = 0, .colorTable = table};
    video_ = AddVideoTrack(movie_, CompressVideo(indexed, Clip{.width = 8, .height = 4}.frames(3)));
    AddSoundTrack(movie_, Noise(500));
  }

  OwnedMovie written() const {
    OwnedMovie movie(HostWriteMovieToDataRef(movie_, kMovieAtomFirst, alias_, kAliasDataRef, 0));
    Must(HostGetLastMovieError());
    return movie;
  }

  const ScratchFolder folder_;
  const std::string path_ = folder_.file("a.mov");
  const OwnedHandle alias_ = Must(NewAlias(FileSpecOf(path_)));
  const OwnedMovie movie_ = Must(NewMovie());
  Track video_ = nullptr;
};

TEST_F(MovieFiles, KeepEditsPlacementUserDataAndAPalette) {
  EXPECT_TRUE(written());
  EXPECT_EQ(RunFfmpeg("-i '" + path_ + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -").output,
            ToRgb(DrawMovie(movie_, 0)));

  ASSERT_OK(HostInsertEmptyTrackSegment(video_, 40, 30));
  ASSERT_OK(HostScaleTrackSegment(video_, 70, 80, 160));
  MatrixRecord matrix;
  HostSetMatrixFromRects(&matrix, Rect::OfSize(8, 4), Rect::OfSize(16, 12));
  HostSetTrackMatrix(video_, matrix);
  HostSetTrackVolume(FindTrackOfType(movie_, kSoundMedia), kFullVolume / 2);
  const OwnedHandle item = Must(NewHandle(3));
  ASSERT_OK(HostAddUserData(HostGetMovieUserData(movie_), item, "name"_4cc));

  const OwnedMovie copy = written();
  EXPECT_EQ(HostGetMovieDuration(copy), 230);
  for (const TimeValue time : {0, 50, 140, 160})
    EXPECT_EQ(DrawMovie(copy, time), DrawMovie(movie_, time)) << time;
  EXPECT_EQ(ExtractSound(copy, 22050, 1), ExtractSound(movie_, 22050, 1));
  EXPECT_EQ(HostCountUserDataType(HostGetMovieUserData(copy), "name"_4cc), 1);

  EXPECT_EQ(HostWriteMovieToDataRef(copy, 0, alias_, kAliasDataRef, 0), nullptr);
  EXPECT_EQ(HostGetLastMovieError(), Status::OutputInUse);
}

TEST_F(MovieFiles, ReadWhatAnotherProgramWrote) {
  const Picture picture = NoisePicture(8, 4);
  ASSERT_TRUE(
      RunFfmpeg("-f rawvideo -pix_fmt rgb24 -s 8x4 -i - -c:v copy -f mov '" + path_ + "'", ToRgb(picture))
          .clean());
  EXPECT_EQ(DrawMovie(Must(OpenMovie(alias_, kAliasDataRef)).get(), 0), picture);
}

// Samples in fragments are not read, so such a movie is refused rather than opened with its tracks cut short:
// with no sample in the movie atom, or only those before the first fragment, and also when the movie atom
// does not say that fragments extend it.
TEST_F(MovieFiles, RefuseMoviesInFragments) {
  for (const std::string flags : {"frag_keyframe+empty_moov", "frag_keyframe"}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=s=16x16:r=10:d=1 -f lavfi -i sine=r=8000:d=1 -c:v mjpeg "
                          "-c:a pcm_s16le -movflags " +
                          flags + " -f mov '" + path_ + "'")
                    .clean());
    EXPECT_EQ(OpenMovie(alias_, kAliasDataRef).status(), Status::Unsupported);
    Bytes unmarked = ReadFile(path_);
    const std::string_view extends = "mvex";
    const auto found = std::search(unmarked.begin(), unmarked.end(), extends.begin(), extends.end());
    ASSERT_NE(found, unmarked.end());
    std::ranges::copy(std::string_view("free"), found);
    WriteFile(path_, unmarked);
    EXPECT_EQ(OpenMovie(alias_, kAliasDataRef).status(), Status::Unsupported);
  }
}

// Full-resolution chroma, so that the two decoders' ways of upsampling it do not stand between them; the
// first frame's Huffman counts then add up to more than 256, which refuses that frame and no other.
TEST_F(MovieFiles, DrawMotionJpegAsAnotherProgramDecodesIt) {
  for (const std::string tag : {"jpeg", "mjpa"}) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc2=size=48x32:rate=10:duration=0.3 -c:v mjpeg -q:v 2 "
                          "-pix_fmt yuvj444p -tag:v " +
                          tag + " -f mov '" + path_ + "'")
                    .clean());
    const Bytes decoded = RunFfmpeg("-i '" + path_ + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -").output;
    EXPECT_GT(Psnr(ToRgb(DrawMovie(Must(OpenMovie(alias_, kAliasDataRef)).get(), 0)), decoded), 50);

    Bytes damaged = ReadFile(path_);
    const uint8_t huffmanTable[] = {0xFF, 0xC4};
    const auto table = std::ranges::search(damaged, huffmanTable).begin();
    ASSERT_NE(table, damaged.end());
    std::fill_n(table + 5 + 8, 8, 200);  // past its length, class and number: the counts of 9 to 16 bits
    WriteFile(path_, damaged);
    EXPECT_THAT(DrawEveryFrame(Must(OpenMovie(alias_, kAliasDataRef)).get(), 8),
                ::testing::ElementsAre(Status::BadCodecData, Status::Ok, Status::Ok));
  }
}

// A version 2 sound entry, which six channels need, has the values that the file format fixes where the older
// versions have their channels, size, compression, packet size and rate, and in the field after its channel
// count. A file with zeros there, as other writers leave them, is read the same.
TEST_F(MovieFiles, WriteTheFixedFieldsOfAVersion2SoundEntry) {
  constexpr uint32_t kFrames = 500, kChannels = 6, kFrameBytes = 3 * kChannels;
  const AudioStreamFormat format{48000,
                                 kLinearPcmFormat,
                                 kPcmIsSignedInteger | kPcmIsPacked | kPcmIsBigEndian,
                                 kFrameBytes,
                                 1,
                                 kFrameBytes,
                                 kChannels,
                                 24};
  Bytes samples(kFrames * kFrameBytes);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37 + i / 7);
  const OwnedMovie movie = Must(NewMovie());
  const OwnedHandle description =
      Must(NewSoundDescriptionFromFormat(format, SoundForm::MovieLowestVersion, {}));
  AddSoundTrack(movie, description, samples, kFrames);
  ASSERT_TRUE(OwnedMovie(HostWriteMovieToDataRef(movie, kMovieAtomFirst, alias_, kAliasDataRef, 0)));

  Bytes file = ReadFile(path_);
  const uint8_t stsd[] = {'s', 't', 's', 'd'};
  const auto found = std::ranges::search(file, stsd).begin();
  ASSERT_NE(found, file.end());
  uint8_t* entry = &*found + 12;  // past the type, the version and flags, and the count
  ASSERT_EQ(LoadBig<int16_t>(entry + 16), 2);
  const struct {
    size_t offset;
    int width;
    uint32_t value;
  } kFixed[] = {{24, 2, 3}, {26, 2, 16}, {28, 2, 0xFFFE}, {30, 2, 0}, {32, 4, 0x10000}, {52, 4, 0x7F000000}};
  for (const auto& [offset, width, value] : kFixed) {
    EXPECT_EQ(width == 2 ? LoadBig<uint16_t>(entry + offset) : LoadBig<uint32_t>(entry + offset), value)
        << "at " << offset;
  }
  // ffmpeg's words are the samples' top 16 bits.
  const auto words = FromBytes<int16_t>(RunFfmpeg("-i '" + path_ + "' -f s16le -").output);
  ASSERT_EQ(words.size(), kFrames * kChannels);
  for (size_t i = 0; i < words.size(); i += 97)
    EXPECT_EQ(static_cast<uint16_t>(words[i]), LoadBig<uint16_t>(&samples[3 * i])) << i;

  const Samples intact = ExtractSound(Must(OpenMovie(alias_, kAliasDataRef)).get(), 48000, kChannels);
  for (const auto& [offset, width, value] : kFixed) std::fill_n(entry + offset, width, 0);
  WriteFile(path_, file);
  EXPECT_EQ(ExtractSound(Must(OpenMovie(alias_, kAliasDataRef)).get(), 48000, kChannels), intact);
}

TEST_F(MovieFiles, SurviveDamageToAnyByte) {
  EXPECT_TRUE(written());
  const Bytes intact = ReadFile(path_);
  const OwnedHandle data = Must(NewHandle());
  for (size_t place = 0; place < intact.size() - 1000; ++place) {
    for (const uint8_t value : {0x00, 0x7F, 0xFF}) {
      Bytes damaged = intact;
      damaged[place] = value;
      WriteFile(path_, damaged);
      const Result<OwnedMovie> movie = OpenMovie(alias_, kAliasDataRef);
      for (int32_t index = 1; movie && index <= HostGetMovieTrackCount(*movie); ++index) {
        const Track track = HostGetMovieIndexedTrack(*movie, index);
        Ignore(HostGetMediaSample(HostGetTrackMedia(track), data, 0, nullptr,
                                  HostTrackTimeToMediaTime(1, track), nullptr, nullptr, nullptr, nullptr, 1,
                                  nullptr, nullptr));
      }
    }
  }
  WriteFile(path_, ByteSpan(intact).first(200));
  EXPECT_EQ(OpenMovie(alias_, kAliasDataRef).status(), Status::NotAMovie);
}

}  // namespace
}  // namespace kv::test
