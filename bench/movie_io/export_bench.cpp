// A whole export against the work of its codecs alone: decompressing the source and compressing the result.
#include "support/comparison.h"
#include "support/exporting.h"
#include "support/must.h"
#include "support/outside_tools.h"
#include "support/peak_memory.h"
#include "support/test_movies.h"

namespace kv::bench {
namespace {

using test::Must;

constexpr int kFrames = 30;
constexpr uint32_t kRate = 22050;
constexpr test::VideoCoding kSourceCoding{.codecType = kRawImageType, .temporalQuality = 0};
// Used by the whole export and by the codecs alone, so that both sides do the same video
// compression.
constexpr test::VideoCoding kCoding{.codecType = "cvid"_4cc, .depth = 16, .keyFrameRate = 24};

// The video track goes in first and the sound second; PeakGrowthOnLongExport reaches them by those
// indices. The sound is 44,100 samples at 22,050 a second.
OwnedMovie TwoSeconds() {
  OwnedMovie movie = Must(NewMovie());
  test::AddVideoTrack(movie, test::CompressVideo(kSourceCoding, test::Clip().frames(kFrames)));
  test::AddSoundTrack(movie, test::Noise(2 * kRate), kRate);
  return movie;
}

// Depth and key frame rate come from kCoding whatever the codec type, so the raw export that
// measures memory has them too.
OwnedComponent ExporterOf(FourCC fileType, FourCC codecType) {
  OwnedComponent exporter = test::OpenExporter(fileType);
  const test::ExportSettings::Video video{{codecType, {}, kCoding.depth, kNormalQuality},
                                          {kNormalQuality, 0, kCoding.keyFrameRate}};
  test::ExportSettings{video, test::ExportSettings::Sound()}.applyTo(exporter);
  return exporter;
}

// How much higher the peak is after exporting the movie played fifty times over.
long PeakGrowthOnLongExport(FourCC fileType, Movie movie, const std::string& path) {
  const OwnedComponent exporter = ExporterOf(fileType, kRawImageType);
  Must(test::ExportMovie(exporter, movie, path));
  ForgetPeak();
  const long before = PeakKibibytes();
  // Starts at 1 because the movie already plays once: 49 insertions make 50 plays.
  for (int repeat = 1; repeat < 50; ++repeat) {
    // Track indices count from 1. Both tracks must grow, or the sound and the video would end at
    // different times.
    for (const int32_t index : {1, 2}) {
      Track track = HostGetMovieIndexedTrack(movie, index);
      Must(HostInsertMediaIntoTrack(track, kNoTime, 0, HostGetMediaDuration(HostGetTrackMedia(track)),
                                    kFixedOne));
    }
  }
  Must(test::ExportMovie(exporter, movie, path));
  return PeakKibibytes() - before;
}

// The file type is a template argument, so that each instance is a plain function that a row can
// name.
template <FourCC FileType>
void WholeExport(benchmark::State& state) {
  const test::ScratchFolder folder;
  const OwnedMovie movie = TwoSeconds();
  const OwnedComponent exporter = ExporterOf(FileType, kCoding.codecType);
  for (auto _ : state) Must(test::ExportMovie(exporter, movie, folder.file("out")));
  // Comes after the timed loop because it lengthens `movie`; run before it, the loop would time an
  // export of fifty times the length.
  state.SetLabel("peak +" + std::to_string(PeakGrowthOnLongExport(FileType, movie, folder.file("out"))) +
                 " KiB at 50 times the length");
}

void CodecsAlone(benchmark::State& state) {
  const test::CodedVideo source = test::CompressVideo(kSourceCoding, test::Clip().frames(kFrames));
  const OwnedWorld world =
      Must(NewWorld(pixel_format::kArgb, ImageDescriptionOf(source.description).bounds()));
  for (auto _ : state) {
    // The decoder and the compressor are set up within the timed loop, as sequences that belong to
    // one pass.
    OwnedImageSequence decoder;
    Must(HostBeginDecompressionSequence(decoder.out(), source.description, world, nullptr, kCopyMode,
                                        kHighQuality, {}));
    test::VideoCompressor compressor = Must(test::VideoCompressor::Begin(kCoding, world));
    for (const test::CodedFrame& frame : source.frames) {
      // Both calls share one world: each frame must be compressed before the next is decoded over
      // it. The sound has no part in this side.
      Must(
          HostDecompressSequenceFrame(decoder, frame.bytes.data(), static_cast<int32_t>(frame.bytes.size())));
      Must(compressor.compress(world));
    }
  }
}

const Comparison kAviExport({.subject = "AVI export, 2 s of 320 x 240 with sound",
                             .ours = WholeExport<"VfW "_4cc>,
                             .peer = {"its codecs", CodecsAlone},
                             .atMost = 1.3});
const Comparison kMovieExport({.subject = "Movie export, 2 s of 320 x 240 with sound",
                               .ours = WholeExport<kMovieFileType>,
                               .peer = {"its codecs", CodecsAlone}});

}  // namespace
}  // namespace kv::bench
