// Movie files and DV streams that ffmpeg wrote, exported to AVI and read back by ffmpeg. Their frame rates
// are the ones that a movie's time scale cannot hold in whole units.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "avi_fixture.h"
#include "host/graphics_exporter.h"
#include "host/movie_files.h"
#include "host/movie_importer.h"

namespace kv::test {
namespace {

constexpr size_t kStreamScale = 20, kStreamRate = 24, kStreamLength = 32;  // strh

struct Rate {
  double perSecond() const { return static_cast<double>(frames) / seconds; }
  std::string text() const { return std::to_string(frames) + "/" + std::to_string(seconds); }

  int frames;
  int seconds;
};

class OutsideMovies : public AviExport {
 protected:
  // Every frame is far from the one before, so that a frame shown in another's place cannot pass, and smooth,
  // so that two DV decoders agree on it.
  static std::string Pictures(const std::string& size, Rate rate, int frames) {
    const std::string duration = std::to_string((frames - 0.5) / rate.perSecond());
    return "-f lavfi -i nullsrc=s=" + size + ":r=" + rate.text() + ":d=" + duration + ",format=rgb24," +
           "geq=r='mod(N*37\\,200)+X/16':g='mod(N*53\\,200)+Y/16':b='mod(N*17\\,200)+(X+Y)/32',format=rgb24";
  }

  // Some of each video frame, at most half a frame, lies further from the sound's end than a player would
  // notice; the picture must neither run on nor fall short.
  void expectRateAndLength(Rate rate, int frames, uint32_t soundRate) const {
    const ParsedAvi avi = parse();
    EXPECT_EQ(avi.chunksNamed("00db").size(), static_cast<size_t>(frames));
    const double written =
        static_cast<double>(avi.field("strh", kStreamRate)) / avi.field("strh", kStreamScale);
    EXPECT_NEAR(written / rate.perSecond(), 1, 1e-4) << written;
    const double pictureEnd = frames / written;
    const double soundEnd = static_cast<double>(avi.field("strh", kStreamLength, 1)) / soundRate;
    EXPECT_NEAR(pictureEnd, soundEnd, 0.5 / rate.perSecond());
  }

  // As ffmpeg reads them, at a size that keeps long streams small.
  static std::vector<Bytes> FramesIn(const std::string& input, int width, int height) {
    const ProgramRun run = RunFfmpeg(input + " -an -fps_mode passthrough -s " + std::to_string(width) + "x" +
                                     std::to_string(height) + " -f rawvideo -pix_fmt rgb24 -");
    EXPECT_TRUE(run.clean()) << run.errors;
    const size_t size = size_t{3} * width * height;
    std::vector<Bytes> frames;
    for (size_t offset = 0; offset + size <= run.output.size(); offset += size)
      frames.emplace_back(run.output.begin() + offset, run.output.begin() + offset + size);
    return frames;
  }

  static OwnedMovie OpenFile(const std::string& path) {
    const OwnedHandle alias = Must(NewAlias(FileSpecOf(path)));
    return Must(OpenMovie(alias, kAliasDataRef));
  }

  const std::string source_ = folder_.file("source");
};

// How near one picture is to another: the sum of the differences of their samples.
int64_t Distance(const Bytes& a, const Bytes& b) {
  int64_t sum = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += std::abs(a[i] - b[i]);
  return sum;
}

// Each written frame is its own source frame: the same bytes, or, after lossy coding, nearer to it than to
// either neighbour.
void ExpectOwnFrames(const std::vector<Bytes>& written, const std::vector<Bytes>& source, bool exact) {
  ASSERT_EQ(written.size(), source.size());
  std::vector<size_t> notOwn;
  for (size_t frame = 0; frame < source.size(); ++frame) {
    const int64_t own = Distance(written[frame], source[frame]);
    bool isOwn = exact ? own == 0 : true;
    for (const size_t neighbour : {frame - 1, frame + 1}) {
      if (neighbour < source.size()) isOwn = isOwn && own < Distance(written[frame], source[neighbour]);
    }
    if (!isOwn) notOwn.push_back(frame);
  }
  EXPECT_THAT(notOwn, ::testing::IsEmpty());
}

// At a rate `step` times lower than the source's, the written frames are every step-th source frame: each
// the same number of frames into its stretch of `step`.
void ExpectEvenlyTaken(const std::vector<Bytes>& written, const std::vector<Bytes>& source, int step) {
  ASSERT_EQ(written.size(), source.size() / step);
  std::set<size_t> offsets;
  for (size_t frame = 0; frame < written.size(); ++frame) {
    const auto nearest = std::ranges::min_element(
        source, {}, [&](const Bytes& picture) { return Distance(written[frame], picture); });
    offsets.insert(static_cast<size_t>(nearest - source.begin()) - step * frame);
  }
  ASSERT_EQ(offsets.size(), 1u);
  EXPECT_LT(*offsets.begin(), static_cast<size_t>(step));
}

// What ffprobe says of the pictures of a movie file: their count, that over their duration, and the duration.
struct PictureTiming {
  double seconds() const { return static_cast<double>(duration) / scale; }

  int frames = 0;
  double rate = 0;
  std::pair<int64_t, int64_t> exactRate;  // frames, seconds
  int64_t duration = 0;                   // in the track's scale
  int64_t scale = 1;
};

// The lines that ffprobe writes of the first picture track of a file.
std::vector<std::string> ProbedLines(const std::string& arguments, const std::string& path) {
  const ProgramRun run = RunProgram("ffprobe -v error -select_streams v:0 " + arguments + " '" + path + "'");
  EXPECT_TRUE(run.clean()) << run.errors;
  std::vector<std::string> lines;
  std::istringstream text(run.text());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

PictureTiming TimingOf(const std::string& path) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : ProbedLines("-count_packets -show_entries stream=nb_read_packets,"
                                             "avg_frame_rate,time_base,duration_ts -of default=nw=1",
                                             path)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  // "a/b", as ffprobe writes a rate and a time base.
  const auto ratio = [&](const std::string& name) {
    const std::string& text = fields[name];
    const size_t slash = text.find('/');
    return std::pair(std::atoll(text.c_str()), slash == std::string::npos ? 1 : std::atoll(&text[slash + 1]));
  };
  const auto [numerator, denominator] = ratio("avg_frame_rate");
  PictureTiming timing;
  timing.rate = static_cast<double>(numerator) / static_cast<double>(denominator);
  timing.exactRate = {numerator, denominator};
  timing.scale = ratio("time_base").second;
  timing.frames = std::atoi(fields["nb_read_packets"].c_str());
  timing.duration = std::atoll(fields["duration_ts"].c_str());
  return timing;
}

OwnedMovie OpenMovieFile(const std::string& path) {
  const OwnedHandle alias = Must(NewAlias(FileSpecOf(path)));
  return Must(OpenMovie(alias, kAliasDataRef));
}

// When each picture of a movie file starts, and where the last ends, in its track's scale, as ffprobe says.
struct PictureTimes {
  std::vector<int64_t> starts;
  int64_t end = 0;
  int64_t scale = 1;
};

PictureTimes PictureTimesOf(const std::string& path) {
  PictureTimes times{.scale = TimingOf(path).scale};
  for (const std::string& line : ProbedLines("-show_entries packet=pts,duration -of csv=p=0", path)) {
    const size_t comma = line.find(',');
    times.starts.push_back(std::atoll(line.c_str()));
    times.end = times.starts.back() + std::atoll(&line[comma + 1]);
  }
  return times;
}

// The source frame that each output frame shows at `perSecond` / `seconds` frames a second: the one showing
// at the start of its slot, or the next one when that begins so soon after it that only rounding can have put
// it there: less than a unit of the track's scale and one of the movie's later, and less than half of the
// shorter of the slot and itself. Every slot that starts before the end of the last frame shows one. All is
// worked in units of 1 / (scale x perSecond x movieScale) s.
std::vector<size_t> ShownFrames(const PictureTimes& source, int64_t perSecond, int64_t seconds,
                                int64_t movieScale) {
  const int64_t slot = seconds * source.scale * movieScale;
  const int64_t unit = perSecond * movieScale;  // of the track's scale
  const int64_t rounding = unit + source.scale * perSecond;
  const size_t count = source.starts.size();
  std::vector<size_t> shown;
  for (int64_t start = 0; start < source.end * unit; start += slot) {
    size_t frame = 0;
    while (frame + 1 < count && source.starts[frame + 1] * unit <= start) ++frame;
    if (frame + 1 < count) {
      const int64_t left = source.starts[frame + 1] * unit - start;
      const int64_t next =
          (frame + 2 < count ? source.starts[frame + 2] : source.end) - source.starts[frame + 1];
      if (left < rounding && 2 * left < std::min(slot, next * unit)) ++frame;
    }
    shown.push_back(frame);
  }
  return shown;
}

// Each written frame is nearer to the source frame it should show than to that one's neighbours.
void ExpectShown(const std::vector<Bytes>& written, const std::vector<Bytes>& source,
                 const std::vector<size_t>& shown) {
  ASSERT_EQ(written.size(), shown.size());
  std::vector<size_t> wrong;
  for (size_t frame = 0; frame < shown.size(); ++frame) {
    const int64_t own = Distance(written[frame], source[shown[frame]]);
    for (const size_t neighbour : {shown[frame] - 1, shown[frame] + 1}) {
      if (neighbour < source.size() && Distance(written[frame], source[neighbour]) <= own) {
        wrong.push_back(frame);
        break;
      }
    }
  }
  EXPECT_THAT(wrong, ::testing::IsEmpty());
}

// Where an output's slots and a movie file's frames meet on or near a boundary, each output frame shows the
// source frame at the start of its slot, and every slot that starts inside the source is written: at DV's
// rate, half of it, twice it and far from it, and at half the rate in a movie file and in pictures. At 1 a
// second the last of 600 DV slots starts 0.013 s before the end: less than half a slot, but far more than
// rounding to the movie's scale can add. At rates that do not divide DV's, a frame that begins well inside a
// slot shows from the next slot on: 24 a second in NTSC DV show 0 0 1 2 3 4 4 5 6 ..., 30 in PAL skip every
// sixth. 120 frames of 29.97 a second in 1/600 s end at 2402/600 s, which the movie rounds up to 4.004 s and
// the source again to 2403/600 s: no slot starts in that last unit.
TEST_F(OutsideMovies, EachFrameShowsTheSourceFrameAtItsStart) {
  constexpr int kWidth = 32, kHeight = 24;
  constexpr int kMovieScale = 1000;
  enum class Output { PalDv, NtscDv, HalfRate };
  const struct {
    Rate rate;
    int trackScale;
    double seconds;
    Output output;
  } kMovies[] = {
      {{50, 1}, 1000, 2, Output::PalDv},
      {{50, 1}, 600, 2, Output::PalDv},
      {{50, 1}, 12800, 2, Output::PalDv},
      {{60000, 1001}, 600, 2, Output::NtscDv},
      {{60000, 1001}, 60000, 2, Output::NtscDv},
      {{15, 1}, 15, 1, Output::NtscDv},
      {{1, 1}, 1, 20, Output::NtscDv},
      {{24000, 1001}, 600, 5, Output::NtscDv},
      {{30, 1}, 1000, 2, Output::HalfRate},
      {{24, 1}, 12288, 10, Output::NtscDv},
      {{24000, 1001}, 24000, 10, Output::NtscDv},
      {{25, 1}, 90000, 10, Output::NtscDv},
      {{25, 2}, 12800, 4, Output::NtscDv},
      {{60, 1}, 15360, 5, Output::PalDv},
      {{24, 1}, 12288, 2, Output::PalDv},
      {{30, 1}, 15360, 2, Output::PalDv},
      {{15, 1}, 15360, 2, Output::PalDv},
      {{30000, 1001}, 600, 4.004, Output::NtscDv},
      {{30000, 1001}, 600, 4.004, Output::HalfRate},
  };
  const OwnedComponent dv = OpenExporter("dvc!"_4cc);
  const OwnedComponent pictures = OpenExporter(kGraphicsExporterType);
  const OwnedComponent movieExporter = OpenExporter(kMovieFileType);
  for (const auto& [rate, trackScale, seconds, output] : kMovies) {
    SCOPED_TRACE(rate.text() + " fps in " + std::to_string(trackScale));
    const int frames = static_cast<int>(std::lround(rate.perSecond() * seconds));
    ASSERT_TRUE(RunFfmpeg(Pictures(std::to_string(kWidth) + "x" + std::to_string(kHeight), rate, frames) +
                          " -c:v rawvideo -video_track_timescale " + std::to_string(trackScale) +
                          " -movie_timescale " + std::to_string(kMovieScale) + " -f mov '" + source_ + "'")
                    .clean());
    const PictureTimes times = PictureTimesOf(source_);
    const std::vector<Bytes> sourceFrames = FramesIn("-i '" + source_ + "'", kWidth, kHeight);
    const OwnedMovie movie = OpenMovieFile(source_);

    if (output != Output::HalfRate) {
      const bool ntsc = output == Output::NtscDv;
      const OwnedAtomContainer settings = Must(NewAtomContainer());
      ASSERT_OK(AtomRef(settings).addValue<uint8_t>("dvcv"_4cc, ntsc));
      ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(dv, settings));
      const std::string stream = folder_.file("out.dv");
      ASSERT_OK(ExportMovie(dv, movie, stream));
      ExpectShown(FramesIn("-f dv -i '" + stream + "'", kWidth, kHeight), sourceFrames,
                  ShownFrames(times, ntsc ? 30000 : 25, ntsc ? 1001 : 1, kMovieScale));
      continue;
    }
    const std::vector<size_t> shown = ShownFrames(times, rate.frames, 2 * rate.seconds, kMovieScale);
    const Fixed half = FixedFromDouble(rate.perSecond() / 2);
    ExportSettings{ExportSettings::Video{kRawVideo.spatial, {.frameRate = half}}, std::nullopt}.applyTo(
        movieExporter);
    const std::string resampled = folder_.file("out.mov");
    ASSERT_OK(ExportMovie(movieExporter, movie, resampled));
    ExpectShown(FramesIn("-i '" + resampled + "'", kWidth, kHeight), sourceFrames, shown);

    const OwnedAtomContainer halfRate = Must(NewAtomContainer());
    ASSERT_OK(Must(AtomRef(halfRate).addChild("time"_4cc)).addValue<Fixed>("fps "_4cc, half));
    ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(pictures, halfRate));
    const ScratchFolder sequence;
    ASSERT_OK(ExportMovie(pictures, movie, sequence.file("clip.mov")));
    ExpectShown(FramesIn("-i '" + sequence.file("clip %02d.png") + "'", kWidth, kHeight), sourceFrames,
                shown);
  }
}

// A movie file whose duration was rounded up to a coarser movie scale outlasts its track's last frame by a
// unit; exported at its own times, it gains no sample for that unit, and its last frame ends where the
// source's does. Pictures of every source frame gain no picture for it.
TEST_F(OutsideMovies, AMovieFileEndsWithItsLastFrame) {
  const OwnedComponent movieExporter = OpenExporter(kMovieFileType);
  ExportSettings{kRawVideo, std::nullopt}.applyTo(movieExporter);
  const OwnedComponent pictures = OpenExporter(kGraphicsExporterType);
  const OwnedAtomContainer everyFrame = Must(NewAtomContainer());
  ASSERT_OK(Must(AtomRef(everyFrame).addChild("time"_4cc)).addValue<Fixed>("fps "_4cc, 0));
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(pictures, everyFrame));
  for (const int trackScale : {30, 600, 1000}) {
    SCOPED_TRACE(trackScale);
    ASSERT_TRUE(RunFfmpeg(Pictures("32x24", {30, 1}, 10) + " -c:v rawvideo -video_track_timescale " +
                          std::to_string(trackScale) + " -movie_timescale 1000 -f mov '" + source_ + "'")
                    .clean());
    const PictureTiming source = TimingOf(source_);
    const std::string written = folder_.file("out.mov");
    ASSERT_OK(ExportMovie(movieExporter, OpenMovieFile(source_).get(), written));
    const PictureTiming timing = TimingOf(written);
    EXPECT_EQ(timing.frames, 10);
    EXPECT_EQ(timing.duration * source.scale, source.duration * timing.scale);

    const ScratchFolder sequence;
    ASSERT_OK(ExportMovie(pictures, OpenMovieFile(source_).get(), sequence.file("clip.mov")));
    const std::vector<Bytes> sourceFrames = FramesIn("-i '" + source_ + "'", 32, 24);
    ASSERT_EQ(sourceFrames.size(), static_cast<size_t>(source.frames));
    ExpectOwnFrames(FramesIn("-i '" + sequence.file("clip %02d.png") + "'", 32, 24), sourceFrames, true);
  }
}

// Movie files from ffmpeg whose frame durations, in a track scale that does not divide into them, alternate;
// some at a coarser movie scale, one with a second picture track, so that its frames are drawn, not copied.
// Each is exported to AVI, to a DV stream where its rate is DV's or twice that, and at its own rate to FLC,
// to a movie file and to pictures.
TEST_F(OutsideMovies, MovieFilesKeepEveryFrameAtTheirOwnRate) {
  constexpr uint32_t kSoundRate = 22050;
  constexpr int kWidth = 32, kHeight = 24;
  const struct {
    bool jpeg;
    Rate rate;
    int trackScale;
    int movieScale;
    bool twoTracks = false;
  } kMovies[] = {
      {false, {60000, 1001}, 90000, 90000}, {false, {60000, 1001}, 90000, 600},
      {false, {30000, 1001}, 600, 600},     {false, {24000, 1001}, 600, 600},
      {false, {24, 1}, 12800, 12800},       {true, {60000, 1001}, 600, 600},
      {true, {15, 1}, 1000, 1000},          {false, {25, 1}, 90000, 1000},
      {true, {30000, 1001}, 30000, 1000},   {false, {30, 1}, 24000, 600},
      {true, {50, 1}, 60000, 600},          {false, {30000, 1001}, 30000, 600, true},
  };
  ExportSettings{kRawVideo, {{.rateHz = kSoundRate}}}.applyTo(exporter_);
  const OwnedComponent dv = OpenExporter("dvc!"_4cc);
  const OwnedComponent flic = OpenExporter("FLI "_4cc);
  const OwnedComponent pictures = OpenExporter(kGraphicsExporterType);
  const OwnedComponent movieExporter = OpenExporter(kMovieFileType);
  for (const auto& [jpeg, rate, trackScale, movieScale, twoTracks] : kMovies) {
    SCOPED_TRACE(std::string(jpeg ? "Motion-JPEG" : "raw") + " at " + rate.text() + " fps, track scale " +
                 std::to_string(trackScale) + ", movie scale " + std::to_string(movieScale) +
                 (twoTracks ? ", two tracks" : ""));
    // An even count, so that DV at half the rate ends on a whole frame.
    const int frames = 2 * static_cast<int>(std::lround(rate.perSecond()));
    const std::string soundSamples = std::to_string(static_cast<int>(frames * kSoundRate / rate.perSecond()));
    ASSERT_TRUE(RunFfmpeg(Pictures(std::to_string(kWidth) + "x" + std::to_string(kHeight), rate, frames) +
                          " -f lavfi -i sine=r=22050 -af atrim=end_sample=" + soundSamples +
                          (twoTracks ? " -map 0:v -map 0:v -map 1:a" : "") +
                          (jpeg ? " -c:v mjpeg -q:v 2 -pix_fmt yuvj444p" : " -c:v rawvideo") +
                          " -c:a pcm_s16le -video_track_timescale " + std::to_string(trackScale) +
                          " -movie_timescale " + std::to_string(movieScale) + " -f mov '" + source_ + "'")
                    .clean());
    const PictureTiming timing = TimingOf(source_);
    ASSERT_EQ(timing.frames, frames);
    const std::vector<Bytes> sourceFrames = FramesIn("-i '" + source_ + "'", kWidth, kHeight);
    const OwnedHandle alias = Must(NewAlias(FileSpecOf(source_)));
    const OwnedMovie movie = Must(OpenMovie(alias, kAliasDataRef));

    ASSERT_OK(ExportMovie(exporter_, movie, path_));
    expectRateAndLength({static_cast<int>(std::lround(timing.rate * 1e6)), 1000000}, frames, kSoundRate);
    ExpectOwnFrames(FramesIn("-i '" + path_ + "'", kWidth, kHeight), sourceFrames, !jpeg);
    EXPECT_EQ(decodeSound(), FromBytes<int16_t>(RunFfmpeg("-i '" + source_ + "' -vn -f s16le -").output));

    for (const bool ntsc : {true, false}) {
      const double dvRate = ntsc ? 30000.0 / 1001 : 25;
      const int step = static_cast<int>(std::lround(rate.perSecond() / dvRate));
      if ((step != 1 && step != 2) || std::abs(rate.perSecond() - step * dvRate) > 0.01) continue;
      const OwnedAtomContainer settings = Must(NewAtomContainer());
      ASSERT_OK(AtomRef(settings).addValue<uint8_t>("dvcv"_4cc, ntsc));
      ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(dv, settings));
      const std::string stream = folder_.file("out.dv");
      ASSERT_OK(ExportMovie(dv, movie, stream));
      SCOPED_TRACE(ntsc ? "NTSC DV" : "PAL DV");
      const std::vector<Bytes> written = FramesIn("-f dv -i '" + stream + "'", kWidth, kHeight);
      if (step == 1) {
        ExpectOwnFrames(written, sourceFrames, false);
      } else {
        ExpectEvenlyTaken(written, sourceFrames, step);
      }
      const ProgramRun sound = RunFfmpeg("-f dv -i '" + stream + "' -vn -f s16le -ac 1 -ar 22050 -");
      EXPECT_NEAR(static_cast<double>(sound.output.size()) / 2 / kSoundRate, frames / rate.perSecond(),
                  1 / rate.perSecond());
    }

    const Fixed ownFixedRate = FixedFromDouble(timing.rate);
    const OwnedAtomContainer ownRate = Must(NewAtomContainer());
    ASSERT_OK(Must(AtomRef(ownRate).addChild("time"_4cc)).addValue<Fixed>("fps "_4cc, ownFixedRate));
    // With a palette of the movie's own colours, lest two neighbours look alike in a fixed one.
    const OwnedAtomContainer flicSettings = Must(NewAtomContainer());
    ASSERT_OK(Must(AtomRef(flicSettings).addChild("time"_4cc)).addValue<Fixed>("fps "_4cc, ownFixedRate));
    ASSERT_OK(Must(AtomRef(flicSettings).addChild("colr"_4cc)).addValue<uint32_t>("ctid"_4cc, 1));
    ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(flic, flicSettings));
    const std::string animation = folder_.file("out.flc");
    ASSERT_OK(ExportMovie(flic, movie, animation));
    SCOPED_TRACE("FLC");
    ExpectOwnFrames(FramesIn("-i '" + animation + "'", kWidth, kHeight), sourceFrames, false);

    // The movie exporter keeps the source's frame times unless it is given a rate; then it steps through the
    // source at that rate.
    ExportSettings{ExportSettings::Video{kRawVideo.spatial, {.frameRate = ownFixedRate}}, std::nullopt}
        .applyTo(movieExporter);
    const std::string resampled = folder_.file("out.mov");
    ASSERT_OK(ExportMovie(movieExporter, movie, resampled));
    SCOPED_TRACE("movie file");
    // Its frames last whole units of the track's scale, as the slots of the rate do, and the movie ends where
    // the source does, in the 600 units a second of a new movie.
    const PictureTiming written = TimingOf(resampled);
    EXPECT_EQ(written.frames, frames);
    EXPECT_NEAR(written.seconds(), timing.seconds(), 1.0 / 600 + 1.0 / written.scale);
    ExpectOwnFrames(FramesIn("-i '" + resampled + "'", kWidth, kHeight), sourceFrames, !jpeg);

    ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(pictures, ownRate));
    const ScratchFolder sequence;
    ASSERT_OK(ExportMovie(pictures, movie, sequence.file("clip.mov")));
    const std::string numbered = "clip %0" + std::to_string(std::to_string(frames).size()) + "d.png";
    SCOPED_TRACE("pictures");
    ExpectOwnFrames(FramesIn("-i '" + sequence.file(numbered) + "'", kWidth, kHeight), sourceFrames, !jpeg);
  }
}

TEST_F(OutsideMovies, DvStreamsKeepEveryFrameAtTheirOwnRate) {
  constexpr uint32_t kSoundRate = 48000;
  constexpr int kWidth = 90, kHeight = 60;
  const struct {
    std::string size;
    Rate rate;
    int frames;
    std::string pixels;
  } kStreams[] = {{"720x480", {30000, 1001}, 179, "yuv411p"}, {"720x576", {25, 1}, 60, "yuv420p"}};
  ExportSettings{kRawVideo, {{.rateHz = kSoundRate, .channels = 2}}}.applyTo(exporter_);
  const OwnedComponent importer = Must(OpenDefault(kMovieImporterType, "dvc!"_4cc));
  for (const auto& [size, rate, frames, pixels] : kStreams) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(RunFfmpeg(Pictures(size, rate, frames) + " -f lavfi -i sine=r=48000:d=10 -ac 2 -pix_fmt " +
                          pixels + " -f dv '" + source_ + "'")
                    .clean());
    const OwnedMovie movie = Must(NewMovie());
    const FileSpec file = FileSpecOf(source_);
    ASSERT_OK(MovieImporterImportFile(importer, &file, movie, nullptr, nullptr, 0, nullptr, 0, nullptr));
    ASSERT_OK(ExportMovie(exporter_, movie, path_));

    expectRateAndLength(rate, frames, kSoundRate);
    // Two DV decoders differ a little, and neighbouring frames a lot.
    const std::vector<Bytes> written = FramesIn("-i '" + path_ + "'", kWidth, kHeight);
    const std::vector<Bytes> read = FramesIn("-f dv -i '" + source_ + "'", kWidth, kHeight);
    ASSERT_EQ(written.size(), read.size());
    for (size_t frame = 0; frame < read.size(); ++frame) {
      EXPECT_GT(Psnr(written[frame], read[frame]), 35) << frame;
      if (frame > 0) {
        EXPECT_LT(Psnr(written[frame], read[frame - 1]), 25) << frame;
      }
    }
  }
}

// The rate that 'strh' states is the exact ratio of the source's whole frames, and the file has as many:
// above 100 a second, where the edit begins inside a frame, and after an empty span, which the file shows
// black to keep the pictures with the sound. The movie's scale cannot hold the end of 120 frames of 29.97 a
// second in 1/600 s, 2402 units, so the movie lasts a little longer than its frames; ordinary lengths too.
TEST_F(OutsideMovies, AviStatesTheRateOfTheWholeFrames) {
  constexpr int kWidth = 16, kHeight = 12;
  const struct {
    Rate rate;
    int trackScale;
    std::string cut;  // options of a copy that cuts the source
    int frames = 0;   // 0 for 4 s
  } kMovies[] = {
      {{120, 1}, 12000},
      {{200, 1}, 12800},
      {{240, 1}, 24000},
      {{30000, 1001}, 30000},
      {{24000, 1001}, 24000},
      {{30000, 1001}, 30000, "-ss 3.3 -t 4"},
      {{24, 1}, 12288, "-ss 3.3 -t 4"},
      {{30000, 1001}, 600, "", 120},
      {{30000, 1001}, 600, "", 30},
      {{30000, 1001}, 600, "", 31},
      {{30000, 1001}, 30000, "", 30},
      {{25, 1}, 600, "", 25},
  };
  ExportSettings{kRawVideo}.applyTo(exporter_);
  for (const auto& [rate, trackScale, cut, count] : kMovies) {
    SCOPED_TRACE(rate.text() + " fps in " + std::to_string(trackScale) + " " + cut +
                 (count ? ", " + std::to_string(count) + " frames" : ""));
    const int frames = count ? count : 4 * rate.frames / rate.seconds;
    ASSERT_TRUE(RunFfmpeg(Pictures(std::to_string(kWidth) + "x" + std::to_string(kHeight), rate, frames) +
                          " -c:v rawvideo -video_track_timescale " + std::to_string(trackScale) +
                          " -f mov '" + source_ + "'")
                    .clean());
    const PictureTiming timing = TimingOf(source_);
    std::string exported = source_;
    if (!cut.empty()) {
      exported = folder_.file("cut.mov");
      ASSERT_TRUE(RunFfmpeg("-ss 3.3 -i '" + source_ + "' -c copy -t 4 -f mov '" + exported + "'").clean());
    }
    const OwnedMovie movie = OpenFile(exported);
    ASSERT_OK(ExportMovie(exporter_, movie, path_));
    const ParsedAvi avi = parse();
    const std::pair<int64_t, int64_t> stated(avi.field("strh", kStreamRate), avi.field("strh", kStreamScale));
    EXPECT_EQ(stated, timing.exactRate);
    if (cut.empty()) {
      EXPECT_EQ(avi.chunksNamed("00db").size(), static_cast<size_t>(timing.frames));
    }
  }

  // 100 frames at 25 a second that begin 1.5 s into the sound.
  ASSERT_TRUE(RunFfmpeg(Pictures(std::to_string(kWidth) + "x" + std::to_string(kHeight), {25, 1}, 100) +
                        " -c:v rawvideo -f mov '" + source_ + "'")
                  .clean());
  const std::string late = folder_.file("late.mov");
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=r=22050:d=5.5 -itsoffset 1.5 -i '" + source_ +
                        "' -map 1:v -map 0:a -c:v copy -c:a pcm_s16le -f mov '" + late + "'")
                  .clean());
  ExportSettings{kRawVideo, {{.rateHz = 22050}}}.applyTo(exporter_);
  const OwnedMovie movie = OpenFile(late);
  ASSERT_OK(ExportMovie(exporter_, movie, path_));
  EXPECT_EQ(parse().field("strh", kStreamRate), 25u);
  EXPECT_EQ(parse().field("strh", kStreamScale), 1u);
  const std::vector<Bytes> sourceFrames = FramesIn("-i '" + source_ + "'", kWidth, kHeight);
  const std::vector<Bytes> written = FramesIn("-i '" + path_ + "'", kWidth, kHeight);
  EXPECT_NEAR(static_cast<double>(written.size()), 1.5 * 25 + 100, 1);
  const Bytes black(size_t{3} * kWidth * kHeight, 0);
  for (size_t frame = 0; frame < written.size(); ++frame) {
    // Each shows what plays at its start, give or take a frame.
    const double start = frame / 25.0;
    const auto nearest = std::ranges::min_element(
        sourceFrames, {}, [&](const Bytes& picture) { return Distance(written[frame], picture); });
    if (start < 1.5 - 1 / 25.0) {
      EXPECT_EQ(written[frame], black) << frame;
    } else if (start >= 1.5 + 1 / 25.0) {
      EXPECT_NEAR(1.5 + static_cast<double>(nearest - sourceFrames.begin()) / 25, start, 1 / 25.0) << frame;
    }
  }

  // With the pictures twice over the movie is drawn, and before 1.5 s no track shows a picture: black too.
  const std::string twice = folder_.file("late twice.mov");
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i sine=r=22050:d=5.5 -itsoffset 1.5 -i '" + source_ +
                        "' -itsoffset 1.5 -i '" + source_ +
                        "' -map 1:v -map 2:v -map 0:a -c:v copy -c:a pcm_s16le -f mov '" + twice + "'")
                  .clean());
  const OwnedMovie drawn = OpenFile(twice);
  ASSERT_OK(ExportMovie(exporter_, drawn, path_));
  const std::vector<Bytes> drawnFrames = FramesIn("-i '" + path_ + "'", kWidth, kHeight);
  ASSERT_GE(drawnFrames.size(), 100u);
  for (size_t frame = 0; frame < 30; ++frame) EXPECT_EQ(drawnFrames[frame], black) << frame;
}

// What ffprobe counts of the first stream of a kind: its packets, which in a DV stream are its frames.
int PacketsOf(const std::string& path, const std::string& stream, const std::string& format = "") {
  const ProgramRun run =
      RunProgram("ffprobe -v error " + format + " -select_streams " + stream +
                 " -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + path + "'");
  EXPECT_TRUE(run.clean()) << run.errors;
  return std::atoi(run.text().c_str());
}

// The sound as ffmpeg decodes it: 16-bit stereo at the rate it has.
std::vector<int16_t> StereoSound(const std::string& input) {
  const ProgramRun run = RunFfmpeg(input + " -vn -f s16le -ac 2 -");
  EXPECT_TRUE(run.clean()) << run.errors;
  return FromBytes<int16_t>(run.output);
}

// Pictures at DV's own rate and sound of the same length: the stream has as many frames as the source and
// every sample, at every rate and standard, locked or not, whatever the cadence leaves over at the end. Its
// last frame carries that: NTSC frames alternate 1,600 and 1,602 samples at 48 kHz, so 1,602 samples of one
// frame would otherwise lose 2 or gain a silent frame, and PAL frames 1,916 and 1,924 without lock, so a
// second of 48,000 would lose 4. So does a DV stream of a camcorder, read by the DV stream importer.
TEST_F(OutsideMovies, DvStreamsOfOrdinaryLengthsKeepTheirFramesAndEverySample) {
  const OwnedComponent dv = OpenExporter("dvc!"_4cc);
  const struct {
    bool ntsc;
    uint32_t rate;
    bool locked;
    int frames;
    bool floats = false;
  } kMovies[] = {
      {true, 48000, false, 1},       {true, 48000, false, 2},         {true, 48000, false, 3},
      {true, 48000, false, 7},       {true, 48000, false, 10},        {true, 48000, false, 29},
      {true, 48000, false, 31},      {false, 48000, false, 25},       {false, 48000, false, 75},
      {true, 48000, true, 7},        {false, 48000, true, 25},        {true, 44100, false, 7},
      {true, 44100, true, 31},       {false, 44100, false, 25},       {true, 32000, false, 7},
      {true, 32000, true, 31},       {false, 32000, false, 25},       {false, 32000, true, 75},
      {true, 48000, false, 7, true}, {false, 44100, false, 25, true},
  };
  for (const auto& [ntsc, rate, locked, frames, floats] : kMovies) {
    SCOPED_TRACE(std::string(ntsc ? "NTSC" : "PAL") + ", " + std::to_string(rate) + " Hz" +
                 (locked ? " locked" : "") + (floats ? " in floats" : "") + ", " + std::to_string(frames) +
                 " frames");
    const Rate pictureRate = ntsc ? Rate{30000, 1001} : Rate{25, 1};
    const auto samples = static_cast<int64_t>(std::llround(frames * rate / pictureRate.perSecond()));
    ASSERT_TRUE(RunFfmpeg(Pictures("32x24", pictureRate, frames) +
                          " -f lavfi -i sine=r=" + std::to_string(rate) +
                          " -af atrim=end_sample=" + std::to_string(samples) + " -ac 2 -c:v rawvideo -c:a " +
                          (floats ? "pcm_f32le" : "pcm_s16le") + " -f mov '" + source_ + "'")
                    .clean());
    ASSERT_EQ(PacketsOf(source_, "v:0"), frames);
    const std::vector<int16_t> sound = StereoSound("-i '" + source_ + "'");
    ASSERT_EQ(static_cast<int64_t>(sound.size()), 2 * samples);

    const OwnedAtomContainer settings = Must(NewAtomContainer());
    ASSERT_OK(AtomRef(settings).addValue<uint8_t>("dvcv"_4cc, ntsc));
    ASSERT_OK(AtomRef(settings).addValue<uint8_t>("lock"_4cc, locked));
    ASSERT_OK(AtomRef(settings).addValue<UnsignedFixed>("ssrt"_4cc, rate << 16));
    ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(dv, settings));
    const std::string stream = folder_.file("out.dv");
    ASSERT_OK(ExportMovie(dv, OpenFile(source_).get(), stream));
    EXPECT_EQ(PacketsOf(stream, "v:0", "-f dv"), frames);
    const std::vector<int16_t> written = StereoSound("-f dv -i '" + stream + "'");
    // 12 bits keep only the count; a float source is rounded to 16 bits twice.
    if (rate == 32000 || floats) {
      EXPECT_EQ(written.size(), sound.size());
    } else {
      EXPECT_EQ(written, sound);
    }
  }

  const std::string camcorder = folder_.file("camcorder.dv");
  ASSERT_TRUE(
      RunFfmpeg(Pictures("720x576", {25, 1}, 25) +
                " -f lavfi -i sine=r=48000 -af atrim=end_sample=48000 -ac 2 -pix_fmt yuv420p -f dv '" +
                camcorder + "'")
          .clean());
  const std::vector<int16_t> sound = StereoSound("-f dv -i '" + camcorder + "'");
  ASSERT_EQ(sound.size(), 2u * 48000);
  const OwnedComponent importer = Must(OpenDefault(kMovieImporterType, "dvc!"_4cc));
  const OwnedMovie movie = Must(NewMovie());
  const FileSpec file = FileSpecOf(camcorder);
  ASSERT_OK(MovieImporterImportFile(importer, &file, movie, nullptr, nullptr, 0, nullptr, 0, nullptr));
  const OwnedAtomContainer settings = Must(NewAtomContainer());
  ASSERT_OK(AtomRef(settings).addValue<uint8_t>("dvcv"_4cc, false));
  ASSERT_OK(AtomRef(settings).addValue<uint8_t>("lock"_4cc, false));
  ASSERT_OK(AtomRef(settings).addValue<UnsignedFixed>("ssrt"_4cc, 48000u << 16));
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(dv, settings));
  const std::string stream = folder_.file("out.dv");
  ASSERT_OK(ExportMovie(dv, movie, stream));
  EXPECT_EQ(PacketsOf(stream, "v:0", "-f dv"), 25);
  EXPECT_EQ(StereoSound("-f dv -i '" + stream + "'"), sound);
}

// A DV stream carries sound only inside its frames, so the last picture is held until the sound has ended,
// for as many frames as the stream's cadence and the last frame, which carries what is left up to the 1,620
// samples that the places of its audio blocks hold, need: 1,600 and four of 1,602 samples at 48 kHz NTSC.
TEST_F(OutsideMovies, DvStreamsKeepSoundThatOutlastsThePictures) {
  const OwnedComponent dv = OpenExporter("dvc!"_4cc);
  const OwnedAtomContainer settings = Must(NewAtomContainer());
  ASSERT_OK(AtomRef(settings).addValue<UnsignedFixed>("ssrt"_4cc, 48000u << 16));
  ASSERT_OK(MovieExporterSetSettingsFromAtomContainer(dv, settings));
  constexpr int64_t kCadence[] = {1600, 1602, 1602, 1602, 1602};
  constexpr int64_t kMostInAFrame = 1620;
  // Pictures at 30 a second, and a little more sound than the last frame of their slots can carry, or just
  // as much.
  const struct {
    int frames;
    int samples;
  } kMovies[] = {{150, 7 * 48000}, {1, 3 * 48000}, {30, 72000}, {1, 1615}, {30, 48066}, {30, 48067}};
  for (const auto& [frames, samples] : kMovies) {
    SCOPED_TRACE(std::to_string(frames) + " frames, " + std::to_string(samples) + " samples");
    ASSERT_TRUE(RunFfmpeg(Pictures("32x24", {30, 1}, frames) +
                          " -f lavfi -i sine=r=48000 -af atrim=end_sample=" + std::to_string(samples) +
                          " -ac 2 -c:v rawvideo -c:a pcm_s16le -f mov '" + source_ + "'")
                    .clean());
    const std::vector<int16_t> sound = StereoSound("-i '" + source_ + "'");
    ASSERT_EQ(sound.size(), 2u * samples);
    int streamFrames = 1;
    for (int64_t before = 0; before + kMostInAFrame < samples; ++streamFrames)
      before += kCadence[(streamFrames - 1) % std::size(kCadence)];
    const OwnedMovie movie = OpenFile(source_);
    const std::string stream = folder_.file("out.dv");
    ASSERT_OK(ExportMovie(dv, movie, stream));
    EXPECT_EQ(PacketsOf(stream, "v:0", "-f dv"), streamFrames);
    // Silence fills the last frame where it holds fewer samples than its pack can count.
    const std::vector<int16_t> written = StereoSound("-f dv -i '" + stream + "'");
    ASSERT_GE(written.size(), sound.size());
    EXPECT_TRUE(std::equal(sound.begin(), sound.end(), written.begin()));
    EXPECT_LT(written.size() - sound.size(), 2u * 1580);
  }
}

}  // namespace
}  // namespace kv::test
