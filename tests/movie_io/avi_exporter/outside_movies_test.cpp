// Movie files and DV streams that ffmpeg wrote, exported to AVI and read back by ffmpeg. Their frame rates
// are the ones that a movie's time scale cannot hold in whole units.
#include "avi_fixture.h"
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

  const std::string source_ = folder_.file("source");
};

TEST_F(OutsideMovies, MovieFilesKeepEveryFrameAtTheirOwnRate) {
  constexpr uint32_t kSoundRate = 22050;
  const Rate kRates[] = {{15, 1}, {24000, 1001}, {25, 1}, {30000, 1001}, {30, 1}, {60000, 1001}};
  ExportSettings{kRawVideo, {{.rateHz = kSoundRate}}}.applyTo(exporter_);
  for (const Rate rate : kRates) {
    for (const int movieScale : {1000, 600}) {
      SCOPED_TRACE(rate.text() + " in a movie of scale " + std::to_string(movieScale));
      const int frames = static_cast<int>(2 * rate.perSecond());
      const std::string soundSamples =
          std::to_string(static_cast<int>(frames * kSoundRate / rate.perSecond()));
      ASSERT_TRUE(RunFfmpeg(Pictures("32x24", rate, frames) +
                            " -f lavfi -i sine=r=22050 -af atrim=end_sample=" + soundSamples +
                            " -c:v rawvideo -c:a pcm_s16le -movie_timescale " + std::to_string(movieScale) +
                            " -f mov '" + source_ + "'")
                      .clean());
      const OwnedHandle alias = Must(NewAlias(FileSpecOf(source_)));
      const OwnedMovie movie = Must(OpenMovie(alias, kAliasDataRef));
      ASSERT_OK(ExportMovie(exporter_, movie, path_));

      expectRateAndLength(rate, frames, kSoundRate);
      EXPECT_TRUE(FramesIn("-i '" + path_ + "'", 32, 24) == FramesIn("-i '" + source_ + "'", 32, 24));
      EXPECT_EQ(decodeSound(), FromBytes<int16_t>(RunFfmpeg("-i '" + source_ + "' -vn -f s16le -").output));
    }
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

}  // namespace
}  // namespace kv::test
