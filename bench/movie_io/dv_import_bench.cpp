// Importing a DV stream only indexes it, and so must take far less time than reading it.
#include "host/components.h"
#include "host/movie_importer.h"
#include "support/comparison.h"
#include "support/must.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::bench {
namespace {

using test::Must;

// Ten seconds of PAL DV, 250 frames of 144,000 bytes or about 36 MB, made anew for each benchmark
// function that declares one.
struct StreamFile {
  StreamFile() {
    test::RunFfmpeg(
        "-f lavfi -i testsrc=s=720x576:r=25:d=10 -f lavfi -i sine=r=48000:d=10 -ac 2 -pix_fmt yuv420p " +
        path);
  }

  // Must stay ahead of `path`, which is initialised from it; the constructor's body runs after
  // both.
  test::ScratchFolder folder;
  std::string path = folder.file("clip.dv");
};

void Import(benchmark::State& state) {
  const StreamFile stream;
  const FileSpec file = test::FileSpecOf(stream.path);
  const OwnedComponent importer = Must(OpenDefault(kMovieImporterType, "dvc!"_4cc));
  for (auto _ : state) {
    // A fresh movie each round, so that imports do not pile up in one; the importer is reused.
    const OwnedMovie movie = Must(NewMovie());
    Must(MovieImporterImportFile(importer, &file, movie, nullptr, nullptr, 0, nullptr, 0, nullptr));
  }
}

void Read(benchmark::State& state) {
  const StreamFile stream;
  // Keeps the compiler from dropping a read whose result nothing uses.
  for (auto _ : state) benchmark::DoNotOptimize(test::ReadFile(stream.path));
}

const Comparison kRow(
    {.subject = "DV stream import, 10 s", .ours = Import, .peer = {"reading the file", Read}, .atMost = 0.1});

}  // namespace
}  // namespace kv::bench
