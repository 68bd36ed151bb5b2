/*
 * Sound resources are built in memory, altered byte by byte, and given to the header parser or to
 * an importer working on an empty movie. The fixture keeps that movie, the importer and the
 * results of the latest import, so the steps within a test build on each other. Most checks then
 * read the movie back through its tracks, durations or extracted samples. One test goes through a
 * file on disk instead, to reach the resource lookup, progress calls and chunked copying.
 */
#include "host/movie_importer.h"
#include "movie_io/common/sound_resource.h"
#include "standin/files/resource_part.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

constexpr size_t kHeader = 20;  // where SoundResource puts it

Bytes ResourceOf(const Samples& samples, uint32_t rateHz = 6000, int channels = 1) {
  return SoundResource(SoundDescription(0, rateHz, channels),
                       static_cast<uint32_t>(samples.size() / channels), AsBytes(samples));
}

// Takes its bytes by value, so one good resource can serve as the base of many variants. An offset
// past the end throws.
Bytes Patched(Bytes bytes, std::initializer_list<std::pair<size_t, uint8_t>> changes) {
  for (const auto& [offset, value] : changes) bytes.at(offset) = value;
  return bytes;
}

class SoundImport : public HostTest {
 protected:
  Status import(const Bytes& resource, TimeValue time = 0, uint32_t flags = 0, Track target = nullptr) {
    // A failed allocation returns here as a status, which the allocation failure test relies on.
    KV_TRY_ASSIGN(const OwnedHandle handle, NewHandleFrom(resource));
    return MovieImporterImportHandle(importer_, handle, movie_, target, &used_, time, &added_, flags,
                                     &resultFlags_);
  }

  const OwnedMovie movie_ = Must(NewMovie());
  const OwnedComponent importer_ = Must(OpenDefault(kMovieImporterType, "sfil"_4cc));
  // A later import may overwrite these results, so a test that needs an earlier track copies used_
  // first.
  Track used_ = nullptr;
  TimeValue added_ = 0;
  uint32_t resultFlags_ = 0;
};

TEST_F(SoundImport, EachKindOfHeaderIsDescribed) {
  const Bytes extended = ResourceOf(Samples(340), 6000, 2);
  const Bytes compressed = Patched(extended, {{kHeader + 20, 0xFE}, {kHeader + 62, 16}});
  // The two 0xFF bytes make the compression ID -1, with which the format is read from the header's
  // own field, filled in below.
  Bytes ima = Patched(compressed, {{kHeader + 56, 0xFF}, {kHeader + 57, 0xFF}});
  StoreLittle<FourCC>(&ima[kHeader + 40], "ima4"_4cc);
  const struct {
    Bytes resource;
    bool native;
    std::tuple<FourCC, size_t, uint32_t, uint32_t> formatOffsetBytesSamples;
  } kCases[] = {
      {Patched(extended, {{kHeader + 20, 0}}), true, {"raw "_4cc, 42, 1, 1}},
      {extended, true, {"sowt"_4cc, 84, 4, 1}},
      {extended, false, {"twos"_4cc, 84, 4, 1}},
      {compressed, false, {"twos"_4cc, 84, 4, 1}},
      {Patched(compressed, {{kHeader + 56, 3}}), true, {"VOX3"_4cc, 84, 4, 6}},
      {ima, true, {"ima4"_4cc, 84, 68, 64}},
  };
  for (const auto& [resource, native, expected] : kCases) {
    const SoundResourceHeader sound = Must(ParseSoundResourceHeader(resource, native));
    EXPECT_EQ(
        std::tuple(sound.description.format, sound.dataOffset, sound.bytesPerFrame, sound.samplesPerFrame),
        expected);
  }
}

TEST_F(SoundImport, ADamagedResourceIsRefusedAndAShortOneIsCut) {
  const Samples sound = Noise(10);
  const Bytes good = ResourceOf(sound);
  // Stops one byte short of a complete header, at 83 bytes.
  for (size_t size = 0; size < kHeader + 64; ++size) {
    EXPECT_EQ(import({good.begin(), good.begin() + size}), Status::BadParameter) << size;
  }
  // The format, the modifier count, the command, its offset, the kind, the channels and the sample size.
  const std::pair<size_t, uint8_t> kDamage[] = {
      {0, 3}, {3, 0xFF}, {12, 0}, {19, 0xFF}, {kHeader + 20, 9}, {kHeader + 4, 0}, {kHeader + 48, 4}};
  for (const auto& damage : kDamage)
    EXPECT_EQ(import(Patched(good, {damage})), Status::BadParameter) << damage.first;
  EXPECT_EQ(HostGetMovieTrackCount(movie_), 0);

  // Of the 20 bytes of sound 17 remain: eight whole samples, and an odd byte that is dropped.
  ASSERT_OK(import({good.begin(), good.end() - 3}));
  EXPECT_EQ(ExtractSound(movie_, 6000, 1), Samples(sound.begin(), sound.begin() + 8));
}

TEST_F(SoundImport, AFileComesInExactlyInChunks) {
  const ScratchFolder folder;
  const Samples sound = Noise(2 * 12000);
  const FileSpec file = FileSpecOf(folder.file("in.sfil"));
  const auto importFile = [&] {
    return MovieImporterImportFile(importer_, &file, movie_, nullptr, &used_, 0, &added_, 0, &resultFlags_);
  };
  EXPECT_EQ(importFile(), Status::FileNotFound);
  WriteFile(file.path, standin::EncodeResourcePart({{"TEXT"_4cc, 1}}));
  EXPECT_EQ(importFile(), Status::ResourceNotFound);

  WriteFile(file.path, standin::EncodeResourcePart({{"snd "_4cc, 128, ResourceOf(sound, 6000, 2)}}));
  WriteFile(folder.file("media"), {});
  const OwnedHandle mediaFile = Must(NewAlias(FileSpecOf(folder.file("media"))));
  ProgressLog log{.cancelAtCall = 2};
  ASSERT_OK(MovieImporterSetProgressProc(importer_, ProgressLog::Proc, &log));
  EXPECT_EQ(importFile(), Status::UserCancelled);
  EXPECT_EQ(HostGetMovieTrackCount(movie_), 0);

  // The importer still holds the address of log, so it is reset in place, which also lifts the
  // cancellation.
  log = {};
  ASSERT_OK(MovieImporterSetMediaDataRef(importer_, mediaFile, kAliasDataRef));
  ASSERT_OK(MovieImporterSetChunkSize(importer_, 512));
  ASSERT_OK(importFile());
  EXPECT_TRUE(log.isOrderly());
  // The 12000 stereo frames take 4 bytes each, so the chunks are 22528, 22528 and 2944 bytes.
  EXPECT_EQ(log.calls.size(), 2u + 3) << "48000 bytes in chunks of 22528";
  // 12000 frames at 6000 Hz last 2 s, or 1200 movie units.
  EXPECT_EQ(std::pair(added_, resultFlags_), std::pair(1200, kImportedIntoNewTrack));
  EXPECT_EQ(ExtractSound(movie_, 6000, 2), sound);
  EXPECT_EQ(ReadFile(folder.file("media")), AsBytes(sound));
}

TEST_F(SoundImport, AFrameLargerThanAChunkIsAChunk) {
  // A frame of 300 16-bit channels takes 600 bytes, more than the 513 allowed.
  ASSERT_OK(MovieImporterSetChunkSize(importer_, 513));
  ASSERT_OK(import(ResourceOf(Samples(3 * 300), 6000, 300)));
  EXPECT_EQ(HostGetMediaDuration(HostGetTrackMedia(used_)), 3);
}

TEST_F(SoundImport, TheFlagsChooseTheTrack) {
  const Samples sound = Noise(600);
  const Bytes resource = ResourceOf(sound);
  // 600 samples last 60 units, so the track's sound fills 120 to 180 and leaves the time before it
  // free.
  ASSERT_OK(import(resource, 120));
  Track first = used_;

  ASSERT_OK(import(resource, 0, kImportInParallel));
  EXPECT_EQ(std::tuple(used_, resultFlags_, HostGetTrackDuration(first)),
            std::tuple(first, kImportedInParallel, 180));
  // Fitting 60 units of sound into 30 doubles the edit rate, and the piece fills 60 to 90.
  ASSERT_OK(MovieImporterSetDuration(importer_, 30));
  ASSERT_OK(import(resource, 60, kImportInParallel));
  EXPECT_EQ(std::tuple(added_, HostGetTrackEditRate(first, 60), HostGetTrackDuration(first)),
            std::tuple(30, 2 * kFixedOne, 180));
  EXPECT_EQ(ExtractSound(movie_, 6000, 1, 120), sound);

  // The track already has sound at 0, and the next import differs from it in rate.
  EXPECT_EQ(import(resource, 0, kImportMustUseTrack | kImportInParallel, first), Status::NoSuitableSource);
  EXPECT_EQ(import(ResourceOf(sound, 8000), 0, kImportMustUseTrack, first), Status::NoSuitableSource);
  // With no target and time 0 taken in the existing tracks, even a parallel import makes a new
  // one.
  for (const uint32_t flags : {kImportCreateTrack, kImportInParallel}) {
    ASSERT_OK(import(resource, 0, flags));
    EXPECT_EQ(resultFlags_, kImportedIntoNewTrack);
  }
}

TEST_F(SoundImport, SurvivesAllocationFailures) {
  const Bytes resource = ResourceOf(Noise(10));
  ExpectSurvivesAllocationFailures([&] { return import(resource, 0, kImportCreateTrack); });
  // Each successful import would add a track, so a count of one shows that the failed attempts
  // left none behind.
  EXPECT_EQ(HostGetMovieTrackCount(movie_), 1);
}

}  // namespace
}  // namespace kv::test
