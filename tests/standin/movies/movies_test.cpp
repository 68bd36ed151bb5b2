// The stand-in's movies and files, in what the exporters' tests do not reach.
#include <filesystem>

#include "host/audio_extraction.h"
#include "host/data_handler.h"
#include "host/user_data.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using ::testing::ElementsAre;

// The movie is made anew for every test and released with the fixture; a test changes what the
// handle names, so the const handle is no limit.
class Movies : public HostTest {
 protected:
  const OwnedMovie movie_ = Must(NewMovie());
};

std::vector<TimeValue> TimesOf(Track track, uint16_t flags) {
  std::vector<TimeValue> times;
  // Time 0 is listed without asking whether anything begins there. Each call then overwrites
  // `time` with the next one, until kNoTime ends the walk.
  for (TimeValue time = 0; time != kNoTime;
       HostGetTrackNextTime(track, flags, time, kFixedOne, &time, nullptr))
    times.push_back(time);
  return times;
}

TEST_F(Movies, EditsPlaceTheSamplesAndSurviveACopy) {
  Track track = AddTrackOfType(movie_, kTextMedia, {"a", "b", "c", "d"}, 100);
  // Deleting 50 to 150 joins media time 150 to the track at 50. The 200 units from 100 on then
  // shrink to 100 and play at double speed, and 10 empty units push everything back. The order
  // matters, because each call counts in the track time that the one before left.
  ASSERT_OK(HostDeleteTrackSegment(track, 50, 100));
  ASSERT_OK(HostScaleTrackSegment(track, 100, 200, 100));
  ASSERT_OK(HostInsertEmptyTrackSegment(track, 0, 10));
  const OwnedHandle item = Must(NewHandleFrom(Bytes{1, 2}));
  ASSERT_OK(HostAddUserData(HostGetMovieUserData(movie_), item, "LOOP"_4cc));

  const OwnedMovie copy = Must(CopyMovie(movie_));
  HostSetMovieTimeScale(copy, 1200);
  // The copy has tracks of its own, found by the ID they share; the old `track` still belongs to
  // movie_. In the doubled time scale the edits that began at 0, 10, 60 and 110 begin at 0, 20,
  // 120 and 220.
  track = HostGetMovieTrackByID(copy, HostGetTrackID(track));
  EXPECT_THAT(TimesOf(track, kNextEdit), ElementsAre(0, 20, 120, 220));
  EXPECT_THAT(TimesOf(track, kNextSample), ElementsAre(0, 20, 120, 220, 320));
  EXPECT_EQ(HostTrackTimeToMediaTime(19, track), kNoTime);
  // 140 is 20 track units, or 10 media units, into the edit that starts at media time 150. 340 is
  // 120 units into the squeezed edit, where one track unit now spans one media unit, so 200 + 120.
  EXPECT_EQ(HostTrackTimeToMediaTime(140, track), 160);
  EXPECT_EQ(HostTrackTimeToMediaTime(340, track), 320);
  // All bits start set to show that a two-byte item also clears the rest of the buffer: the result
  // is 0x0201, not 0xFFFF0201.
  uint32_t loop = ~0u;
  EXPECT_OK(HostGetUserDataItem(HostGetMovieUserData(copy), &loop, sizeof loop, "LOOP"_4cc, 1));
  EXPECT_EQ(loop, 0x0201u);
}

TEST_F(Movies, SettingsCopyOverAnotherMoviesAndLeaveItsTracks) {
  const OwnedHandle loop = Must(NewHandleFrom(Bytes{1, 2}));
  ASSERT_OK(HostAddUserData(HostGetMovieUserData(movie_), loop, "LOOP"_4cc));
  HostSetMovieVolume(movie_, kFullVolume / 2);
  MatrixRecord moved;
  moved.m[2][0] = FixedFromInt(7);
  HostSetMovieMatrix(movie_, moved);
  const OwnedMovie other = Must(NewMovie());
  AddTrackOfType(other, kTextMedia, {"a"}, 100);
  const OwnedHandle name = Must(NewHandleFrom(Bytes{3}));
  ASSERT_OK(HostAddUserData(HostGetMovieUserData(other), name, "name"_4cc));

  ASSERT_OK(HostCopyMovieSettings(movie_, other));
  EXPECT_EQ(HostGetMovieVolume(other), kFullVolume / 2);
  MatrixRecord matrix;
  HostGetMovieMatrix(other, &matrix);
  EXPECT_EQ(matrix.m[2][0], FixedFromInt(7));
  const UserData data = HostGetMovieUserData(other);
  // User data is replaced, not merged: "LOOP" arrives and the target's own "name" item goes.
  EXPECT_EQ(std::pair(HostCountUserDataType(data, "LOOP"_4cc), HostCountUserDataType(data, "name"_4cc)),
            std::pair(int16_t{1}, int16_t{0}));
  EXPECT_EQ(HostGetMovieTrackCount(other), 1);
  EXPECT_EQ(HostGetMovieTrackCount(movie_), 0);
  EXPECT_EQ(HostCopyMovieSettings(movie_, nullptr), Status::BadParameter);
}

TEST_F(Movies, DrawingDecodesFromTheKeyFrameAndLaysTracksOverOneAnother) {
  const CodedVideo video =
      CompressVideo({.codecType = "cvid"_4cc, .keyFrameRate = 4}, Clip{48, 32, 0, 0}.frames(8));
  const std::vector<Picture> shown = DecompressVideo(video);
  AddVideoTrack(movie_, video);
  // A frame lasts 40 units. The order has a next frame, a jump back, a repeat and a jump ahead, so
  // decoding on from the last picture alone would not give the right pixels.
  for (const int frame : {6, 7, 2, 2, 5})
    EXPECT_EQ(Psnr(DrawMovie(movie_, 40 * frame), shown[frame]), kPsnrOfEqual) << frame;

  // A quarter turn, in front: the picture's (x, y) lands on (3 - y, x).
  const Picture small = NoisePicture(6, 4);
  Track front = AddRawVideoTrack(movie_, {&small, 1});
  // The matrix gives x' = 4 - y and y' = x. The shift by 4, the picture's height, brings the
  // turned picture back right of zero, and row y then fills the column from 3 - y to 4 - y.
  HostSetTrackMatrix(front, {{{0, kFixedOne, 0}, {-kFixedOne, 0, 0}, {FixedFromInt(4), 0, 1 << 30}}});
  Picture expected = shown[0];
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) std::copy_n(small.pixel(x, y), 4, expected.pixel(3 - y, x));
  }
  EXPECT_EQ(Psnr(DrawMovie(movie_, 0), expected), kPsnrOfEqual);
  // A higher layer lies farther back, so the video covers the small picture again.
  HostSetTrackLayer(front, 1);
  const OwnedHandle picture(HostGetMoviePicture(movie_, 0));
  EXPECT_TRUE(picture);
  EXPECT_EQ(Psnr(DrawMovie(movie_, 0), shown[0]), kPsnrOfEqual);
}

TEST_F(Movies, ExtractionMixesWithVolumeAndBalance) {
  Track mono = AddSoundTrack(movie_, Samples(4, 8000), 6000);
  AddSoundTrack(movie_, Samples{100, 200, 30000, 32000}, 6000, 2);
  // Half volume turns 8000 into 4000, and the balance halves the left side only: 2000 and 4000.
  // The two stereo frames are added to that, and 4000 + 32000 is clipped to 32767. The last two
  // frames are the mono track alone.
  HostSetTrackVolume(mono, kFullVolume / 2);
  ASSERT_OK(MediaHandlerSetSoundBalance(HostGetMediaHandler(HostGetTrackMedia(mono)), 64));
  EXPECT_THAT(ExtractSound(movie_, 6000, 2), ElementsAre(2100, 4200, 32000, 32767, 2000, 4000, 2000, 4000));

  const OwnedAudioExtraction extraction = Must(BeginAudioExtraction(movie_, nullptr));
  ASSERT_OK(SetPropertyOf<uint8_t>(extraction, kExtractDiscreteChannels, 1));
  EXPECT_EQ(Must(PropertyOf<AudioStreamFormat>(extraction, kExtractionFormat)).channelsPerFrame, 3u);
}

TEST_F(Movies, ExtractionDecodesFromInsideAPacketAndResamples) {
  const Samples tone = Tone(9600, 300, 6000);
  const Bytes coded = Must(
      SoundConversion{SoundFormat("sowt"_4cc, 1, 6000), SoundFormat("ima4"_4cc, 1, 6000)}.run(AsBytes(tone)));
  const OwnedHandle description = Must(NewSoundDescription(SoundDescription("ima4"_4cc, 6000, 1)));
  Track track = AddSoundTrack(movie_, description, coded, 9600);
  // Movie time 13 is frame 130, at ten frames a unit. An 'ima4' packet holds 64 frames, so this is
  // two frames into the packet that starts at 128, and those two must be decoded and dropped.
  EXPECT_GT(Snr(std::span(tone).subspan(130), ExtractSound(movie_, 6000, 1, 13)), 20);
  EXPECT_GT(Snr(Tone(12800, 300, 8000), ExtractSound(movie_, 8000, 1)), 20);

  // In half the time 9600 frames become 4800, and the tone rises from 300 to 600 Hz.
  ASSERT_OK(HostScaleTrackSegment(track, 0, 960, 480));
  EXPECT_GT(Snr(Tone(4800, 600, 6000), ExtractSound(movie_, 6000, 1)), 20);
}

TEST_F(Movies, AReferenceBeyondItsFileIsAnErrorAndNoEnd) {
  Track track = AddTrackOfType(movie_, kTextMedia, {"a"}, 1);
  const OwnedHandle data = Must(NewHandle(16));
  // The reference claims nearly 4 GiB from offset 0. The sample before it lasts one unit, so the
  // read at time 1 falls on it.
  const SampleReference64 hostile{0, UINT32_MAX, 1};
  ASSERT_OK(HostAddMediaSampleReferences64(HostGetTrackMedia(track), data, 1, &hostile, nullptr));
  EXPECT_EQ(HostGetMediaSample(HostGetTrackMedia(track), data, 0, nullptr, 1, nullptr, nullptr, nullptr,
                               nullptr, 1, nullptr, nullptr),
            Status::IoError);
}

TEST_F(Movies, TheDataHandlerWritesPast4GiBIntoATemporaryFile) {
  constexpr uint64_t kFar = (uint64_t{1} << 32) + 5;
  const ScratchFolder folder;
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(folder.file("out"))));
  const OwnedComponent handler = Must(OpenDataHandler(alias, kAliasDataRef, kDataHandlerWrites));
  ASSERT_OK(DataHandlerUseTemporaryDataRef(handler, 1));
  ASSERT_OK(DataHandlerCreateFile(handler, 0, 0));
  ASSERT_OK(DataHandlerOpenForWrite(handler));
  ASSERT_OK(WriteDataAtOffset(handler, kFar, Bytes{1, 2}));
  EXPECT_FALSE(std::filesystem::exists(folder.file("out")));

  // The 9s show that the 0 is really read: the byte before the written ones lies in the gap, which
  // reads as zero. From kFar only two bytes are left, so a read of three fails.
  Bytes read(3, 9);
  EXPECT_EQ(Must(DataFileSize(handler)), kFar + 2);
  ASSERT_OK(ReadDataAtOffset(handler, kFar - 1, read));
  EXPECT_THAT(read, ElementsAre(0, 1, 2));
  EXPECT_EQ(ReadDataAtOffset(handler, kFar, read), Status::EndOfData);

  OwnedHandle temporary;
  // The handler now answers with a reference to the temporary file, not `alias`, and deleting
  // through it must leave the folder empty.
  ASSERT_OK(DataHandlerGetDataRef(handler, temporary.out()));
  ASSERT_OK(HostDeleteDataRefFile(temporary, kAliasDataRef));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace kv::test
