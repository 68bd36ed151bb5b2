// The stand-in's coded sample tables, held against a plain list of the same runs, and flattened movies that
// are cut short or damaged.
#include "standin/movies/sample_table.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/value_bytes.h"
#include "host/media.h"
#include "host/movie_files.h"
#include "host/movies.h"
#include "host/sound_description.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using standin::SampleRun;
using standin::SampleStep;
using standin::SampleTable;
using standin::TimedRun;

// Runs as a file may hold them: two descriptions, key and difference samples, runs of several samples
// whose size does not divide evenly, gaps, an offset that goes back, and then more distinct runs than one
// byte names, before runs seen earlier come again.
std::vector<SampleRun> IrregularRuns() {
  // The first run is a key run at time 0, which the expected key times rely on: a search backwards
  // always ends at a key sample. The third description change and the backward offset keep
  // neighbouring runs from sharing a step.
  std::vector<SampleRun> runs = {
      {.offset = 100, .size = 10, .count = 1, .duration = 5, .flags = 0, .descriptionIndex = 1},
      {.offset = 110, .size = 10, .count = 1, .duration = 5, .flags = kSampleNotKey, .descriptionIndex = 1},
      {.offset = 120, .size = 10, .count = 1, .duration = 5, .flags = kSampleNotKey, .descriptionIndex = 1},
      {.offset = 40, .size = 7, .count = 3, .duration = 2, .flags = 0, .descriptionIndex = 2},
      {.offset = 1ull << 40,
       .size = 1,
       .count = 1,
       .duration = 1,
       .flags = kSampleNotKey,
       .descriptionIndex = 2},
      {.offset = 5000, .size = 4000000000, .count = 2, .duration = 1000, .flags = 0, .descriptionIndex = 1},
      {.offset = 0, .size = 0, .count = 1, .duration = 3, .flags = kSampleNotKey, .descriptionIndex = 1},
  };
  // Every size differs, so these runs alone need 40 steps more than the table can name, and the
  // later ones have to be written out. An odd `i` gives two samples an odd number of bytes, such
  // as 101, and `i % 3` leaves gaps of 0 to 2 bytes.
  for (uint32_t i = 0; i < SampleTable::kMostSteps + 40; ++i) {
    // The reference is read while the new run is built, before push_back can move the storage; it
    // must not be used after that.
    const SampleRun& last = runs.back();
    runs.push_back({.offset = last.offset + last.size + i % 3,
                    .size = 100 + i,
                    .count = 1 + i % 2,
                    .duration = 1 + i % 4,
                    .flags = static_cast<uint16_t>(i % 5 == 0 ? 0 : kSampleNotKey),
                    .descriptionIndex = 1});
  }
  for (size_t i = 0; i < 200; ++i) runs.push_back(runs[i % 5]);
  return runs;
}

// The same runs with their times, worked out one by one.
std::vector<TimedRun> Timed(const std::vector<SampleRun>& runs) {
  std::vector<TimedRun> timed;
  int64_t time = 0;
  for (const SampleRun& run : runs) {
    // A run's time is the sum of all durations before it. The product is widened first, since
    // count and duration are both read from 32-bit fields that could overflow together.
    timed.push_back({run, time});
    time += int64_t{run.count} * run.duration;
  }
  return timed;
}

// Appending goes in playing order, since a run carries no time of its own; the table has to work
// it out as Timed does.
SampleTable TableOf(const std::vector<SampleRun>& runs) {
  SampleTable table;
  for (const SampleRun& run : runs) table.append(run);
  return table;
}

void ExpectSameRun(const std::optional<TimedRun>& actual, const TimedRun& expected, int64_t time) {
  // ASSERT leaves only this helper, which is enough to keep an empty answer from being read below;
  // the caller goes on with its next question.
  ASSERT_TRUE(actual) << time;
  EXPECT_EQ(std::tuple(actual->time, actual->offset, actual->size, actual->count, actual->duration,
                       actual->flags, actual->descriptionIndex),
            std::tuple(expected.time, expected.offset, expected.size, expected.count, expected.duration,
                       expected.flags, expected.descriptionIndex))
      << time;
}

// Every answer of the table, against a search through the plain list.
void ExpectAnswersOf(const SampleTable& table, const std::vector<TimedRun>& list) {
  // The list must not be empty. Its last end is the duration, which is also the first time that no
  // run covers.
  const int64_t duration = list.back().end();
  int64_t samples = 0;
  for (const TimedRun& run : list) samples += run.count;
  EXPECT_EQ(table.duration(), duration);
  EXPECT_EQ(table.sampleCount(), samples);

  size_t walked = 0;
  for (const TimedRun& run : table.runs()) {
    ASSERT_LT(walked, list.size());
    // The walk has no time to report, so -1 stands in the failure message. The check before it
    // stops a table that yields too many runs from reading past the list, and the one after the
    // loop catches too few.
    ExpectSameRun(run, list[walked++], -1);
  }
  EXPECT_EQ(walked, list.size());

  EXPECT_FALSE(table.runAt(-1));
  EXPECT_FALSE(table.runAt(duration));
  EXPECT_FALSE(table.samplesAt(duration));
  // A time at or past the end has no sample, and the search then answers 0 instead of the last key
  // sample.
  EXPECT_EQ(table.lastTimeWithout(kSampleNotKey, duration), 0);
  size_t index = 0;
  // Every time unit is asked for, so both ends of each sample are covered. `index` only moves
  // forward because the times only grow, and it stays in range because `time` stays below the last
  // end.
  for (int64_t time = 0; time < duration; ++time) {
    while (list[index].end() <= time) ++index;
    const TimedRun& run = list[index];
    ExpectSameRun(table.runAt(time), run, time);

    // The samples share the run's bytes, the first as many as the integer share gives.
    const auto sample = static_cast<uint32_t>((time - run.time) / run.duration);
    // One sample, a few, and more than most runs hold: a request is cut at the end of its run and
    // never reaches into the next.
    for (const uint32_t wanted : {1u, 2u, 100u}) {
      TimedRun part = run;
      part.time = run.time + int64_t{sample} * run.duration;
      part.count = std::min(wanted, run.count - sample);
      // For the run of 7 bytes and 3 samples the borders lie at 0, 2, 4 and 7, so the samples take
      // 2, 2 and 3 bytes. Two samples from the second on start at 40 + 2 and take 7 - 2 = 5 bytes.
      // The products need 64 bits: 2 * 4000000000 does not fit in 32.
      part.offset = run.offset + uint64_t{sample} * run.size / run.count;
      part.size = static_cast<uint32_t>(uint64_t{sample + part.count} * run.size / run.count -
                                        uint64_t{sample} * run.size / run.count);
      ExpectSameRun(table.samplesAt(time, wanted), part, time);
    }

    int64_t key = 0;
    // Flags hold for a whole run, so within a key run the sample at `time` is itself the key.
    // Otherwise it is the last sample of the nearest key run before: at time 21 that run ends at
    // 21 with samples of 2, which gives 19.
    if (!(run.flags & kSampleNotKey)) {
      key = run.time + int64_t{sample} * run.duration;
    } else {
      // Counting down inside the condition visits index - 1 to 0 and ends cleanly when `index` is
      // 0, although the type is unsigned.
      for (size_t before = index; before-- > 0;) {
        if (list[before].flags & kSampleNotKey) continue;
        key = list[before].end() - list[before].duration;
        break;
      }
    }
    EXPECT_EQ(table.lastTimeWithout(kSampleNotKey, time), key) << time;
  }
}

TEST(SampleTables, AnswerAsThePlainListOfTheirRunsDoes) {
  const std::vector<SampleRun> runs = IrregularRuns();
  const SampleTable table = TableOf(runs);
  ExpectAnswersOf(table, Timed(runs));
  // The coded form has to carry everything: a table rebuilt from it must give the same answers as
  // the one that was appended to.
  const Result<SampleTable> copy = SampleTable::FromCoded(table.coded(), INT32_MAX);
  ASSERT_TRUE(copy);
  ExpectAnswersOf(*copy, Timed(runs));
  EXPECT_TRUE(SampleTable().runs().empty());
}

TEST(SampleTables, TakeAByteForARunOfAnInterleavedFile) {
  std::vector<SampleRun> runs;
  for (uint32_t chunk = 0; chunk < 3000; ++chunk)
    runs.push_back({.offset = chunk * 8710ull, .size = 2304, .count = 1, .duration = 1001});
  // The first run starts at 0, with no gap before it. Each later one starts 8710 - 2304 = 6406
  // bytes after the end of the last. That makes two steps, and every run is one byte naming a
  // step.
  const SampleTable table = TableOf(runs);
  EXPECT_EQ(table.coded().runs.size(), runs.size());
  EXPECT_EQ(table.coded().steps.size(), 2u);
}

TEST(SampleTables, RefuseCodedRunsThatAreNoTable) {
  // A byte below 0xFF names a step by its index, and 0xFF starts a run written out in full. Its
  // numbers carry seven bits a byte, lowest first, with the high bit set while more follow.
  const SampleStep step{.size = 4, .count = 1, .duration = 10};
  // One run written out: 4 bytes, 1 sample of 10, no flags, description 1 (zigzag 2), right after the last.
  const std::vector<uint8_t> writtenOut = {0xFF, 4, 1, 10, 0, 2, 0};
  // Two runs by step 0 take bytes 0 to 8 and times 0 to 20. The third is written out and its gap,
  // 0x7F, is zigzag for -64, so it starts 64 bytes before offset 8. The subtraction wraps in 64
  // bits, and the table keeps that offset rather than refusing it.
  const Result<SampleTable> good = SampleTable::FromCoded({{step}, {0, 0, 0xFF, 4, 1, 10, 0, 2, 0x7F}}, 40);
  ASSERT_TRUE(good);
  EXPECT_EQ(good->duration(), 30);
  EXPECT_EQ(good->runAt(25)->offset, uint64_t{8} - 64);
  // A duration equal to the limit is still allowed; the case with a limit of 29 for 30 units shows
  // the other side.
  EXPECT_TRUE(SampleTable::FromCoded({{}, writtenOut}, 10));

  // The numbers sit just past their limits. 0x80 four times and 0x10 make 2^32 as a size, 0x80,
  // 0x80, 0x04 make 65536 as flags, and nine times 0x80 with a 2 make 2^64. In the case of a run
  // too long to count, count and duration are both 2^32 - 1, and their product passes what a
  // signed 64-bit time holds.
  const struct {
    const char* what;
    std::vector<SampleStep> steps;
    std::vector<uint8_t> runs;
    // A case that gives no limit of its own gets one so high that its duration cannot be the
    // reason for the refusal.
    int64_t mostDuration = INT32_MAX;
  } kBad[] = {
      {"a step that is not there", {step}, {1}},
      {"a run cut short", {}, {0xFF, 4, 1, 10, 0}},
      {"a number cut short", {}, {0xFF, 4, 1, 0x8A}},
      {"no count", {}, {0xFF, 4, 0, 10, 0, 2, 0}},
      {"no duration", {}, {0xFF, 4, 1, 0, 0, 2, 0}},
      {"a step without duration", {{.size = 4}}, {}},
      {"a size beyond 32 bits", {}, {0xFF, 0x80, 0x80, 0x80, 0x80, 0x10, 1, 10, 0, 2, 0}},
      {"flags beyond 16 bits", {}, {0xFF, 4, 1, 10, 0x80, 0x80, 0x04, 2, 0}},
      {"a number beyond 64 bits",
       {},
       {0xFF, 4, 1, 10, 0, 2, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 2}},
      {"a number that never ends",
       {},
       {0xFF, 4, 1, 10, 0, 2, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0}},
      {"a description beyond 32 bits", {}, {0xFF, 4, 1, 10, 0, 0x80, 0x80, 0x80, 0x80, 0x10, 0}},
      {"longer than its media may be", {step}, {0, 0, 0}, 29},
      {"a run longer than 64 bits count",
       {},
       {0xFF, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 2, 0}},
      {"more steps than a byte names", std::vector<SampleStep>(SampleTable::kMostSteps + 1, step), {}},
  };
  for (const auto& bad : kBad)
    EXPECT_FALSE(SampleTable::FromCoded({bad.steps, bad.runs}, bad.mostDuration)) << bad.what;
}

class FlattenedMovies : public HostTest {};

TEST_F(FlattenedMovies, CutShortAreRefused) {
  const OwnedMovie movie = Must(NewMovie());
  AddTrackOfType(movie, kTextMedia, {"a", "bb", "ccc", "d"}, 100);
  const OwnedHandle flat = Must(NewHandle());
  ASSERT_OK(HostPutMovieIntoHandle(movie, flat));
  const Bytes whole(BytesOf(flat).begin(), BytesOf(flat).end());
  // Every shorter length is tried, from none to one byte less than the whole, so a cut falls
  // inside each field once. A refusal must also leave no movie behind in `copy`.
  for (size_t size = 0; size < whole.size(); ++size) {
    const OwnedHandle cut = Must(NewHandleFrom(ByteSpan(whole).first(size)));
    OwnedMovie copy;
    EXPECT_EQ(HostNewMovieFromHandle(copy.out(), cut, 0), Status::NotAMovie) << size;
    EXPECT_FALSE(copy) << size;
  }
  // The uncut bytes are the control: without them, a reader that refused everything would pass the
  // loop.
  const OwnedHandle same = Must(NewHandleFrom(whole));
  OwnedMovie copy;
  ASSERT_OK(HostNewMovieFromHandle(copy.out(), same, 0));
  EXPECT_EQ(HostGetMovieDuration(copy), HostGetMovieDuration(movie));
}

// A movie of one media whose one sample reference is given, copied through a handle.
Status CopyOfOneReference(FourCC mediaType, Handle description, uint32_t size, TimeValue duration,
                          uint32_t count) {
  const OwnedMovie movie = Must(NewMovie());
  const OwnedTrack track = Must(NewTrack(movie, 0, 0, kFullVolume));
  const Media media = Must(NewMedia(track, mediaType, 8000));
  const OwnedHandle data = Must(NewHandle(size));
  // Samples can be added only between the begin and end of the edits. Must stops on a failed step,
  // so the status returned is that of the copy alone.
  Must(HostBeginMediaEdits(media));
  Must(HostAddMediaSample(media, data, 0, size, duration, description, count, 0, nullptr));
  Must(HostEndMediaEdits(media));
  return CopyMovie(movie).status();
}

TEST_F(FlattenedMovies, RunsWhoseBytesCannotHoldTheirSamplesAreRefused) {
  const OwnedHandle stereo = Must(NewSoundDescription(SoundDescription("sowt"_4cc, 8000, 2)));
  const OwnedHandle ima4 = Must(NewSoundDescription(SoundDescription("ima4"_4cc, 8000, 1)));
  const OwnedHandle text = Must(NewHandle(16));
  // A stereo frame of 16 bits takes 4 bytes, and the size has to match exactly: 1000 frames are
  // 4000 bytes, neither fewer nor more. A mono 'ima4' packet is 34 bytes for 64 frames, so 340
  // bytes are 10 packets or 640 frames. 600 frames still need the tenth packet, while 306 bytes
  // are only 9. Other media need at least one byte a sample.
  const struct {
    const char* what;
    FourCC mediaType;
    Handle description;
    uint32_t size;
    TimeValue duration;
    uint32_t count;
    Status copied;
  } kCases[] = {
      {"16-bit stereo frames", kSoundMedia, stereo, 4000, 1, 1000, Status::Ok},
      {"'ima4' counted in frames", kSoundMedia, ima4, 340, 1, 640, Status::Ok},
      {"'ima4' ending inside a packet", kSoundMedia, ima4, 340, 1, 600, Status::Ok},
      {"'ima4' counted in packets", kSoundMedia, ima4, 340, 64, 10, Status::Ok},
      {"text of a byte a sample", kTextMedia, text, 4, 100, 4, Status::Ok},
      {"stereo frames in fewer bytes", kSoundMedia, stereo, 591, 1, 1476657154, Status::NotAMovie},
      {"stereo frames in more bytes", kSoundMedia, stereo, 4004, 1, 1000, Status::NotAMovie},
      {"'ima4' frames in fewer packets", kSoundMedia, ima4, 306, 1, 640, Status::NotAMovie},
      {"'ima4' packets in fewer bytes", kSoundMedia, ima4, 3536, 64, 11010152, Status::NotAMovie},
      {"text of less than a byte a sample", kTextMedia, text, 3, 100, 4, Status::NotAMovie},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(CopyOfOneReference(c.mediaType, c.description, c.size, c.duration, c.count), c.copied)
        << c.what;
}

TEST_F(FlattenedMovies, ARunNamingADescriptionThatIsNotThereIsRefused) {
  const OwnedMovie movie = Must(NewMovie());
  AddTrackOfType(movie, kTextMedia, {"abcdefg"}, 77);
  const OwnedHandle flat = Must(NewHandle());
  ASSERT_OK(HostPutMovieIntoHandle(movie, flat));
  // The run as the handle holds it: 7 bytes, 1 sample of 77, no flags, description 1.
  const Bytes run = {0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 77, 0, 0, 0, 0, 0, 1};
  Bytes bytes(BytesOf(flat).begin(), BytesOf(flat).end());
  // The range points into `bytes`, so writing through it changes the copy in place. The text's 7
  // bytes and its duration of 77 make the run easy to find.
  const auto found = std::ranges::search(bytes, run);
  ASSERT_FALSE(found.empty());
  // There is one description and counting starts at 1. Index 1 leaves the bytes as they were and
  // must still load; 2 and 255 lie above the range and 0 below it.
  for (const int index : {1, 2, 0, 255}) {
    found.back() = static_cast<uint8_t>(index);
    const OwnedHandle changed = Must(NewHandleFrom(bytes));
    OwnedMovie copy;
    EXPECT_EQ(HostNewMovieFromHandle(copy.out(), changed, 0), index == 1 ? Status::Ok : Status::NotAMovie)
        << index;
  }
}

// Runs `work` in a process of its own, which it ends, and answers its peak memory in kilobytes, or -1 when
// the work failed.
template <class Work>
long PeakKilobytesOf(Work work) {
  const pid_t child = fork();
  // _exit ends the child without running the test program's exit handlers or flushing its buffers
  // a second time. Only the exit code comes back, so `work` must report failure by its result; a
  // failed expectation inside it would be lost.
  if (child == 0) _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage = {};
  // wait4 gives the usage of this one child, where the parent's own figure would mix in earlier
  // tests. A failed fork, a death by signal and a nonzero exit all count as failure.
  if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  // Linux gives this figure in kilobytes.
  return usage.ru_maxrss;
}

// Runs that each name the same 4 KiB, 16,384 of them in a handle of 16 KB, make 64 million samples of a byte.
// Copying the movie through a handle, writing it into a file and reading that back take time and memory by
// the runs and the bytes that they name, and the file's table gives the samples their one size, not a size
// for each, whether they last one unit or more.
TEST_F(FlattenedMovies, RunsOverTheSameBytesCostByTheirRuns) {
  constexpr uint32_t kSamplesPerRun = 4096;
  constexpr uint32_t kRuns = 16384;
  const ScratchFolder folder;
  const std::string path = folder.file("out.mov");
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(path)));
  for (const TimeValue duration : {1, 2}) {
    SCOPED_TRACE(duration);
    const OwnedMovie movie = Must(NewMovie());
    const OwnedTrack track = Must(NewTrack(movie, 0, 0, kFullVolume));
    const Media media = Must(NewMedia(track, kTextMedia, 8000));
    const OwnedHandle description = Must(NewHandle(16));
    const OwnedHandle data = Must(NewHandle(kSamplesPerRun));
    ASSERT_OK(HostBeginMediaEdits(media));
    // This first run stores the 4096 bytes. The kRuns - 1 references added after it name offset 0
    // again, so the media holds 16384 runs but only one block of data.
    ASSERT_OK(HostAddMediaSample(media, data, 0, kSamplesPerRun, duration, description, kSamplesPerRun, 0,
                                 nullptr));
    ASSERT_OK(HostEndMediaEdits(media));
    const std::vector<SampleReference64> runs(kRuns - 1, {0, kSamplesPerRun, duration, kSamplesPerRun});
    ASSERT_OK(HostAddMediaSampleReferences64(media, description, kRuns - 1, runs.data(), nullptr));
    const OwnedHandle flat = Must(NewHandle());
    ASSERT_OK(HostPutMovieIntoHandle(movie, flat));
    // That leaves little more than a byte a run. At the 18 bytes of a run written out in fixed
    // fields, the handle would need 294,912.
    EXPECT_LT(HostMemGetHandleSize(flat), 20000u);

    const auto start = std::chrono::steady_clock::now();
    // The parent reads the clock after the child has ended, so the time covers all its work. The
    // child's movies are gone with it, but the file it wrote stays for the checks below.
    const long peakKilobytes = PeakKilobytesOf([&] {
      OwnedMovie copy;
      if (HostNewMovieFromHandle(copy.out(), flat, 0) != Status::Ok) return false;
      const OwnedMovie written(HostWriteMovieToDataRef(copy, kWriteMovieAtom, alias, kAliasDataRef, 0));
      const Result<OwnedMovie> readBack = OpenMovie(alias, kAliasDataRef);
      return written && readBack &&
             HostGetMediaSampleCount(HostGetTrackMedia(HostGetMovieIndexedTrack(*readBack, 1))) ==
                 int64_t{kRuns} * kSamplesPerRun;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GT(peakKilobytes, 0);
    EXPECT_LT(peakKilobytes, 256 * 1024);
    EXPECT_LT(seconds, 2);

    // The named bytes, and tables of a few bytes a run; the sizes' table holds one size, 1, and the count.
    const Bytes file = ReadFile(path);
    // The file may hold every run's bytes in full, 64 MiB, and 1 MiB more, which is 64 bytes a run
    // for the tables. A four-byte size for each sample would add 256 MiB.
    EXPECT_LT(file.size(), uint64_t{kRuns} * kSamplesPerRun + (1 << 20));
    // The count is 16384 * 4096 = 2^26, or 0x04000000 in big-endian order.
    const uint8_t sizes[] = {'s', 't', 's', 'z', 0, 0, 0, 0, 0, 0, 0, 1, 0x04, 0, 0, 0};
    EXPECT_FALSE(std::ranges::search(file, sizes).empty());
  }
}

}  // namespace
}  // namespace kv::test
