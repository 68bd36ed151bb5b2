// Each JPEG frame is read alone, as libjpeg's command-line decoder reads a file of it: frames that cjpeg
// wrote, in samplings that T.81 allows but few readers take, and Motion-JPEG movies whose frames leave out
// their Huffman tables, exported to each kind of output with one verdict.
#include <turbojpeg.h>

#include <algorithm>
#include <string>

#include "host/graphics_exporter.h"
#include "platform/jpeg_structure.h"
#include "support/exporting.h"
#include "support/guarded_drawing.h"
#include "support/host_test.h"
#include "support/movie_frames.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"
#include "support/video_coding.h"

namespace kv::test {
namespace {

using JpegFramesAlone = HostTest;

constexpr int kPixelBytes = 4;  // ARGB

Bytes Ppm(const Picture& picture) {
  const std::string head =
      "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (size_t at = 0; at < picture.argb.size(); at += kPixelBytes)
    ppm.insert(ppm.end(), picture.argb.begin() + static_cast<ptrdiff_t>(at) + 1,
               picture.argb.begin() + static_cast<ptrdiff_t>(at) + kPixelBytes);
  return ppm;
}

Bytes Cjpeg(const std::string& options, const Picture& picture) {
  const ProgramRun run = RunProgram("cjpeg " + options, Ppm(picture));
  EXPECT_TRUE(run.clean()) << options << ": " << run.errors;
  return run.output;
}

// The pixels as RGB, or nothing when djpeg does not read the frame whole.
std::optional<Bytes> DjpegPixels(ByteSpan frame) {
  const ProgramRun run = RunProgram("djpeg -strict -ppm", frame);
  if (!run.clean()) return std::nullopt;
  // After the head's three lines: the magic number, the size and the largest value.
  auto pixels = run.output.begin();
  for (int line = 0; line < 3; ++line) pixels = std::find(pixels, run.output.end(), '\n') + 1;
  return Bytes(pixels, run.output.end());
}

// The same frame without its Huffman tables, which a reader of it alone takes as the standard ones.
Bytes WithoutHuffmanTables(const Bytes& frame) {
  Bytes out(frame.begin(), frame.begin() + 2);
  for (size_t at = 2; at + 4 <= frame.size();) {
    const uint8_t marker = frame[at + 1];
    if (marker == 0xDA) {
      out.insert(out.end(), frame.begin() + static_cast<ptrdiff_t>(at), frame.end());
      break;
    }
    const size_t length = size_t{frame[at + 2]} << 8 | frame[at + 3];
    if (marker != 0xC4)
      out.insert(out.end(), frame.begin() + static_cast<ptrdiff_t>(at),
                 frame.begin() + static_cast<ptrdiff_t>(at + 2 + length));
    at += 2 + length;
  }
  return out;
}

// A 'jpeg' track of these frames, at the picture's size.
CodedVideo JpegVideo(const Picture& picture, const std::vector<Bytes>& frames) {
  CodedVideo video = CompressVideo({.codecType = "jpeg"_4cc}, {&picture, 1});
  video.frames.clear();
  for (const Bytes& frame : frames) video.frames.push_back({frame, kKeyFrameSimilarity});
  return video;
}

// The stand-in's pixels as RGB.
Result<Bytes> DrawnRgb(const CodedVideo& video, ByteSpan frame) {
  KV_TRY_ASSIGN(const std::vector<uint8_t> argb, DrawFrame(ImageDescriptionOf(video.description), frame, {}));
  Bytes rgb;
  for (size_t at = 0; at < argb.size(); at += kPixelBytes)
    rgb.insert(rgb.end(), argb.begin() + static_cast<ptrdiff_t>(at) + 1,
               argb.begin() + static_cast<ptrdiff_t>(at) + kPixelBytes);
  return rgb;
}

// Whether TurboJPEG's header step names the frame's sampling, as it does for the common ones alone.
bool TurbojpegNamesTheSampling(ByteSpan frame) {
  const tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const bool named = tjDecompressHeader3(decoder, frame.data(), static_cast<unsigned long>(frame.size()),
                                         &width, &height, &subsampling, &colorspace) == 0;
  tjDestroy(decoder);
  return named;
}

// Samplings that T.81 allows, each written as cjpeg writes it in several ways, at a size that leaves part
// of an MCU at the right and the bottom: the stand-in gives djpeg's pixels. The common samplings, which the
// Windows imaging component is left to read, are those that TurboJPEG names.
TEST_F(JpegFramesAlone, EverySamplingReadsAsDjpegReadsIt) {
  const Picture picture = Clip{.width = 45, .height = 29}.frame(0);
  const CodedVideo video = JpegVideo(picture, {});
  const char* const kSamplings[] = {"3x1",         "1x4", "2x4", "4x2",         "2x2,2x1,1x2",
                                    "1x1,2x2,1x1", "2x2", "4x1", "2x2,1x2,1x2", "1x2,1x2,1x2"};
  const char* const kWays[] = {"", "-optimize", "-progressive", "-arithmetic", "-restart 1B", "-quality 30"};
  for (const char* sampling : kSamplings) {
    for (const char* way : kWays) {
      const std::string options = std::string("-sample ") + sampling + " " + way;
      SCOPED_TRACE(options);
      const Bytes frame = Cjpeg(options, picture);
      EXPECT_EQ(HasCommonSampling(frame), TurbojpegNamesTheSampling(frame));
      const std::optional<Bytes> expected = DjpegPixels(frame);
      ASSERT_TRUE(expected);
      const Result<Bytes> drawn = DrawnRgb(video, frame);
      ASSERT_OK(drawn.status());
      EXPECT_TRUE(*drawn == *expected);
    }
  }
}

// Movie A: its first frame has optimised tables, and the frames after it none, so that each alone takes the
// standard ones. Movie B: every frame has the first one's optimised tables, and those after it leave them
// out, so that they do not read alone. Whatever the output, A exports and B is refused, as djpeg says.
TEST_F(JpegFramesAlone, FramesWithoutTablesHaveOneVerdictWhateverTheOutput) {
  const std::vector<Picture> pictures = Clip{.width = 48, .height = 32}.frames(3);
  std::vector<Bytes> a = {Cjpeg("-optimize", pictures[0])};
  std::vector<Bytes> b = a;
  for (int i = 1; i < 3; ++i) {
    a.push_back(WithoutHuffmanTables(Cjpeg("", pictures[i])));
    b.push_back(WithoutHuffmanTables(Cjpeg("-optimize", pictures[0])));
  }
  const ScratchFolder folder;
  for (const auto& [name, frames, readable] : {std::tuple{"A", a, true}, std::tuple{"B", b, false}}) {
    SCOPED_TRACE(name);
    const CodedVideo video = JpegVideo(pictures[0], frames);
    for (size_t i = 0; i < frames.size(); ++i) {
      const std::optional<Bytes> expected = DjpegPixels(frames[i]);
      ASSERT_EQ(expected.has_value(), readable || i == 0) << i;
      const Result<Bytes> drawn = DrawnRgb(video, frames[i]);
      if (expected) {
        EXPECT_TRUE(drawn && *drawn == *expected) << i;
      } else {
        EXPECT_EQ(drawn.status(), Status::BadCodecData) << i;
      }
    }

    const OwnedMovie movie = Must(NewMovie());
    AddVideoTrack(movie, video, {600, 20});
    const OwnedComponent png = OpenExporter(kGraphicsExporterType);
    const OwnedComponent avi = OpenExporter("VfW "_4cc);
    const OwnedComponent mov = OpenExporter(kMovieFileType);
    ExportSettings{kRawVideo, std::nullopt}.applyTo(mov);
    const std::string base = folder.file(std::string(name));
    for (const auto& [exporter, path] :
         {std::pair{png.get(), base + ".png"}, {avi.get(), base + ".avi"}, {mov.get(), base + ".mov"}}) {
      WriteFile(path, {});
      EXPECT_EQ(ExportMovie(exporter, movie, path) == Status::Ok, readable) << path;
    }
  }
}

}  // namespace
}  // namespace kv::test
