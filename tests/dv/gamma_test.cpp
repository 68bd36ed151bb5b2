// Footage from outside keeps its greys through the DV compressor: each picture that the host hands it comes
// in a pixel map that knows the gamma of what it holds.
#include <cmath>
#include <numeric>

#include "host/image_description.h"
#include "host/movie_files.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 720, kHeight = 576, kFrames = 2;
constexpr int kBars = 8;  // of the greys 0, 32 ... 224, from left to right

Bytes GreyRamp() {
  Bytes rgb;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        rgb.insert(rgb.end(), 3, static_cast<uint8_t>(x * kBars / kWidth * 32));
    }
  }
  return rgb;
}

// Textures, mid tones and motion, like a street.
Bytes Footage() {
  Bytes rgb;
  for (const Picture& picture : Clip{.width = kWidth, .height = kHeight}.frames(kFrames)) {
    const Bytes frame = ToRgb(picture);
    rgb.insert(rgb.end(), frame.begin(), frame.end());
  }
  return rgb;
}

struct Source {
  const char* name;
  Bytes rgb;
};

// The grey of each bar, away from its edges, and the mean grey of the whole picture; from the first frame.
struct Greys {
  static Greys Of(const Bytes& gray, int width, int height) {
    Greys greys;
    for (int bar = 0; bar < kBars; ++bar) {
      int64_t sum = 0, count = 0;
      for (int y = height / 4; y < 3 * height / 4; ++y) {
        for (int x = bar * width / kBars + 12; x < (bar + 1) * width / kBars - 12; ++x, ++count)
          sum += gray[static_cast<size_t>(y) * width + x];
      }
      greys.bars.push_back(static_cast<double>(sum) / static_cast<double>(count));
    }
    const auto first = gray.begin(), end = first + static_cast<ptrdiff_t>(width) * height;
    greys.mean = static_cast<double>(std::accumulate(first, end, int64_t{0})) / (width * height);
    return greys;
  }

  std::vector<double> bars;
  double mean = 0;
};

Greys SeenByFfmpeg(const std::string& input, int width = kWidth, int height = kHeight) {
  const ProgramRun run = RunFfmpeg(input + " -frames:v 1 -s " + std::to_string(width) + "x" +
                                   std::to_string(height) + " -pix_fmt gray -f rawvideo -");
  EXPECT_TRUE(run.clean()) << run.errors;
  EXPECT_EQ(run.output.size(), size_t{1} * width * height);
  return Greys::Of(run.output, width, height);
}

class DvGamma : public HostTest {
 protected:
  // The source through ffmpeg: a PAL DV stream, a movie file of DV and one of uncompressed frames.
  std::vector<std::string> madeByFfmpeg(const Source& source) const {
    const std::string input = "-f rawvideo -pix_fmt rgb24 -s 720x576 -r 25 -i - ";
    const std::pair<const char*, const char*> outputs[] = {
        {"in.dv", "-c:v dvvideo -pix_fmt yuv420p -f dv"},
        {"dv.mov", "-c:v dvvideo -pix_fmt yuv420p -f mov"},
        {"raw.mov", "-c:v rawvideo -pix_fmt rgb24 -f mov"},
    };
    std::vector<std::string> paths;
    for (const auto& [name, options] : outputs) {
      const std::string path = folder_.file(std::string(source.name) + "-" + name);
      const ProgramRun run = RunFfmpeg(input + options + " " + path, source.rgb);
      EXPECT_TRUE(run.clean()) << run.errors;
      paths.push_back(path);
    }
    return paths;
  }

  static OwnedMovie Opened(const std::string& path) {
    if (path.ends_with(".mov")) {
      const OwnedHandle alias = Must(NewAlias(FileSpecOf(path)));
      return Must(OpenMovie(alias, kAliasDataRef));
    }
    OwnedMovie movie = Must(NewMovie());
    const OwnedComponent importer = Must(OpenDefault(kMovieImporterType, "dvc!"_4cc));
    const FileSpec file = FileSpecOf(path);
    Must(MovieImporterImportFile(importer, &file, movie, nullptr, nullptr, 0, nullptr, 0, nullptr));
    return movie;
  }

  std::string exportedTo(FourCC codecType, Movie movie) const {
    const std::string path = folder_.file("out.mov");
    const OwnedComponent exporter = OpenExporter(kMovieFileType);
    ExportSettings{
        ExportSettings::Video{{.codecType = codecType, .depth = 24, .spatialQuality = kMaxQuality}},
        std::nullopt}
        .applyTo(exporter);
    EXPECT_OK(ExportMovie(exporter, movie, path));
    return path;
  }

  // To a DV stream of the given standard and format ('dv  ' or, for 'dvpp', 'dvp ').
  std::string streamedTo(FourCC standard, FourCC format, Movie movie) const {
    const std::string path = folder_.file("out.dv");
    const OwnedComponent exporter = OpenExporter("dvc!"_4cc);
    EXPECT_OK(SetProperty(exporter, kVideoMedia, "frmt"_4cc, standard));
    EXPECT_OK(SetProperty(exporter, "dvc!"_4cc, "frmt"_4cc, format));
    EXPECT_OK(ExportMovie(exporter, movie, path));
    return path;
  }

  const ScratchFolder folder_;
};

void ExpectSameGreys(const Greys& seen, const Greys& source) {
  for (int bar = 0; bar < kBars; ++bar) EXPECT_NEAR(seen.bars[bar], source.bars[bar], 2) << "bar " << bar;
  EXPECT_NEAR(seen.mean, source.mean, 1);
}

TEST_F(DvGamma, OutsideFootageKeepsItsGreysInEveryVariant) {
  for (const Source& source : {Source{"ramp", GreyRamp()}, Source{"footage", Footage()}}) {
    for (const std::string& input : madeByFfmpeg(source)) {
      SCOPED_TRACE(input);
      const Greys original = SeenByFfmpeg("-i " + input);
      const OwnedMovie movie = Opened(input);
      for (const FourCC codecType : {"dvc "_4cc, "dvcp"_4cc, "dvpp"_4cc}) {
        SCOPED_TRACE(FourCCText(codecType));
        ExpectSameGreys(SeenByFfmpeg("-i " + exportedTo(codecType, movie)), original);
      }
      for (const auto& [standard, format] : {std::pair{"ntsc"_4cc, "dv  "_4cc}, {"pal "_4cc, "dvp "_4cc}}) {
        SCOPED_TRACE(FourCCText(format));
        ExpectSameGreys(SeenByFfmpeg("-f dv -i " + streamedTo(standard, format, movie)), original);
      }
    }
  }
}

// Frames of mid grey whose description states a gamma of 2.5: uncompressed ones, which the host wraps as
// they are, and JPEG ones, which it decodes.
OwnedMovie StatedGammaMovie(FourCC codecType) {
  OwnedMovie movie = Must(NewMovie());
  const std::vector<Picture> pictures(2, FlatPicture(kWidth, kHeight, 128, 128, 128));
  CodedVideo video;
  if (codecType == "raw "_4cc) {
    video.description =
        Must(NewImageDescription({.codecType = codecType, .width = kWidth, .height = kHeight, .depth = 24}));
    for (const Picture& picture : pictures) video.frames.push_back({ToRgb(picture)});
  } else {
    video = CompressVideo({.codecType = codecType, .spatialQuality = kMaxQuality}, pictures);
  }
  Must(SetImageProperty<Fixed>(video.description, "gama"_4cc, 0x28000));
  AddVideoTrack(movie, video, {25, 1});
  return movie;
}

TEST_F(DvGamma, ASourceThatStatesTwoAndAHalfIsLowered) {
  // ffmpeg's grey is full range: 255 (128 / 255) ^ (2.5 / 2.2).
  const double lowered = 255 * std::pow(128.0 / 255, 2.5 / 2.2);
  const OwnedMovie jpeg = StatedGammaMovie("jpeg"_4cc);
  EXPECT_NEAR(SeenByFfmpeg("-i " + exportedTo("dvcp"_4cc, jpeg)).mean, lowered, 1);
  for (const FourCC codecType : {"raw "_4cc, "jpeg"_4cc}) {
    const OwnedMovie movie = StatedGammaMovie(codecType);
    EXPECT_NEAR(SeenByFfmpeg("-f dv -i " + streamedTo("pal "_4cc, "dv  "_4cc, movie)).mean, lowered, 1)
        << FourCCText(codecType);
  }
}

}  // namespace
}  // namespace kv::test
