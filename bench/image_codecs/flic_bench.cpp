// FLIC frames as our exporter writes them, decoded into 8-bit colour as the peer decodes them, and the export
// that makes them.
#include <cstdio>

#include "host/image_description.h"
#include "support/exporting.h"
#include "support/must.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"
#include "support/video_work.h"

namespace kv::bench {
namespace {

constexpr int kFrames = 24;
// The frames start right after the FLIC header, which has this fixed size.
constexpr size_t kFileHeaderBytes = 128;

OwnedMovie Animation() {
  OwnedMovie movie = test::Must(NewMovie());
  test::AddRawVideoTrack(movie, test::Clip().frames(kFrames), {600, 60});
  return movie;
}

// The file is read into memory before `folder` goes out of scope, so the result does not depend on
// the folder.
std::vector<uint8_t> FlicFile() {
  const test::ScratchFolder folder;
  const OwnedMovie movie = Animation();
  const OwnedComponent exporter = test::OpenExporter("FLI "_4cc);
  test::Must(test::ExportMovie(exporter, movie, folder.file("out")));
  return test::ReadFile(folder.file("out"));
}

// The exporter is where the frames are compressed.
void Exporting(benchmark::State& state) {
  // The movie and the exporter are made once, outside the timed loop, and every round writes to
  // the same path.
  const test::ScratchFolder folder;
  const OwnedMovie movie = Animation();
  const OwnedComponent exporter = test::OpenExporter("FLI "_4cc);
  for (auto _ : state) test::Must(test::ExportMovie(exporter, movie, folder.file("out")));
}

// Cuts the exported file into its frames and describes them by hand, since the file header, which
// holds the size and depth, is skipped.
test::CodedVideo FlicFrames() {
  const std::vector<uint8_t> file = FlicFile();
  const test::Clip clip;
  const ImageFormatDescription image{.codecType = "flic"_4cc,
                                     .width = static_cast<int16_t>(clip.width),
                                     .height = static_cast<int16_t>(clip.height),
                                     .depth = 24};
  test::CodedVideo video{test::Must(NewImageDescription(image))};
  // A chunk starts with its own length, which counts the length field too, so one number both ends
  // a frame and finds the next. A first chunk of 5,000 bytes covers 128 to 5,127, and the next
  // starts at 5,128. The walk needs lengths above zero that add up exactly to the end of the file.
  for (size_t at = kFileHeaderBytes; at < file.size(); at += video.frames.back().bytes.size())
    video.frames.push_back({{&file[at], &file[at] + LoadLittle<uint32_t>(&file[at])}});
  return video;
}

// The label tells how close the 256 colours come to the pictures.
void Decoding(benchmark::State& state) {
  // Builds the timed work and runs it at once. What follows is outside the timing, and makes the
  // frames again for the label.
  Decompressing(FlicFrames, pixel_format::kIndexed8)(state);
  const test::CodedVideo video = FlicFrames();
  char label[64];
  std::snprintf(label, sizeof label, "%zu bytes/frame, %.1f dB", video.totalBytes() / kFrames,
                test::MeanPsnr(test::DecompressVideo(video), test::Clip().frames(kFrames)));
  state.SetLabel(label);
}

// The peer gets the whole file, as ffmpeg's reader needs the header that our side leaves out.
const Comparison kDecoding({.subject = "FLIC decoding, 24 frames of 320 x 240",
                            .ours = Decoding,
                            .peer = Ffmpeg(FlicFile, "-f flic", "-an", 50)});
const Comparison kExport({.subject = "FLC export, 24 frames of 320 x 240",
                          .ours = Exporting,
                          .peer = Yardstick({}, kFrames)});

}  // namespace
}  // namespace kv::bench
