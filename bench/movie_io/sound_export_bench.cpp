// A movie's sound exported to a mu-law AU file, against ffmpeg coding the same samples.
#include "support/comparison.h"
#include "support/exporting.h"
#include "support/must.h"
#include "support/outside_tools.h"
#include "support/peak_memory.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::bench {
namespace {

using test::Must;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 2;
// Interleaved stereo: 176,400 samples are 88,200 a channel, or 2 seconds. Both sides code these
// same samples. It is defined ahead of the row that uses it, and so is initialised first.
const test::Samples kSound = test::Noise(2 * kSeconds * kRate);

OwnedMovie TwoSeconds() {
  OwnedMovie movie = Must(NewMovie());
  test::AddSoundTrack(movie, kSound, kRate, 2);
  return movie;
}

// Two exporters can share the type and subtype, and `build` tells which of them to open.
OwnedComponent MuLawExporter(FourCC build) {
  OwnedComponent exporter =
      Must(OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "ULAW"_4cc, build})));
  // The rate and channels are those of the source, so the export has only the coding to change.
  const OwnedHandle description = Must(NewSoundDescription(test::SoundDescription("ulaw"_4cc, kRate, 2)));
  Must(MovieExporterSetSampleDescription(exporter, description, kSoundMedia));
  return exporter;
}

// How much higher the peak is after exporting the sound played fifty times over.
long PeakGrowthOnLongExport(FourCC build, const std::string& path) {
  const OwnedMovie movie = TwoSeconds();
  const OwnedComponent exporter = MuLawExporter(build);
  Must(test::ExportMovie(exporter, movie, path));
  ForgetPeak();
  const long before = PeakKibibytes();
  const Track track = HostGetMovieIndexedTrack(movie, 1);
  // 49 insertions after the first play make 50 plays, or 100 seconds of sound.
  for (int repeat = 1; repeat < 50; ++repeat) {
    Must(HostInsertMediaIntoTrack(track, kNoTime, 0, HostGetMediaDuration(HostGetTrackMedia(track)),
                                  kFixedOne));
  }
  Must(test::ExportMovie(exporter, movie, path));
  return PeakKibibytes() - before;
}

void MuLawExport(benchmark::State& state) {
  const test::ScratchFolder folder;
  const OwnedMovie movie = TwoSeconds();
  const OwnedComponent exporter = MuLawExporter(kSoundMedia);
  for (auto _ : state) Must(test::ExportMovie(exporter, movie, folder.file("out.au")));
  // The compiler may evaluate these two calls in either order, which does no harm to the label:
  // each forgets the peak and takes its own base. Only the kSoundMedia exporter is timed; the
  // other one appears in the label alone.
  state.SetLabel("peak +" + std::to_string(PeakGrowthOnLongExport(kSoundMedia, folder.file("out.au"))) +
                 " KiB at 50 times the length, through the mixer +" +
                 std::to_string(PeakGrowthOnLongExport("smgr"_4cc, folder.file("out.au"))) + " KiB");
}

// ffmpeg gets the samples as they lie in memory, which is s16le on a little-endian machine.
const Comparison kSoundExport({.subject = "Sound file export, 2 s of 44.1 kHz stereo to mu-law",
                               .ours = MuLawExport,
                               .peer = Ffmpeg([] { return test::AsBytes(kSound); },
                                              "-f s16le -ar 44100 -ac 2", "-c:a pcm_mulaw", 100)});

}  // namespace
}  // namespace kv::bench
