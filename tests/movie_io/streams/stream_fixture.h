// An exporter and an importer of one file type, and a file between them.
#pragma once

#include "host/movie_importer.h"
#include "support/exporting.h"
#include "support/host_test.h"
#include "support/outside_tools.h"
#include "support/sound_conversion.h"
#include "support/test_movies.h"

namespace kv::test {

template <FourCC FileType>
class StreamTest : public HostTest {
 protected:
  // Into a new `imported_`.
  Status import(ByteSpan bytes) {
    const std::string path = folder_.file("in");
    // Replaces the movie of an earlier import, so after a refusal imported_ holds only what that
    // import left behind.
    imported_ = Must(NewMovie());
    WriteFile(path, bytes);
    const FileSpec file = FileSpecOf(path);
    return MovieImporterImportFile(importer_, &file, imported_, nullptr, nullptr, 0, nullptr, 0, nullptr);
  }

  Media importedMedia(FourCC type) const { return HostGetTrackMedia(FindTrackOfType(imported_, type)); }

  Bytes exported(Movie movie) const {
    EXPECT_OK(ExportMovie(exporter_, movie, path_));
    return ReadFile(path_);
  }

  // The dash added last sends the result to standard output, so the arguments have to end with the
  // output's options.
  static Bytes ffmpeg(const std::string& arguments, ByteSpan input = {}) {
    const ProgramRun run = RunFfmpeg(arguments + " -", input);
    EXPECT_TRUE(run.clean()) << run.errors;
    return run.output;
  }

  bool runDialog() const {
    // Starting from true, a dialog call that fails without setting the flag counts as cancelled.
    bool cancelled = true;
    EXPECT_OK(MovieExporterDoUserDialog(exporter_, nullptr, nullptr, 0, 0, &cancelled));
    return !cancelled;
  }

  // path_ is made from folder_, which therefore has to be declared first; it is also destroyed
  // last, after the movie and both components.
  const ScratchFolder folder_;
  const std::string path_ = folder_.file("out");
  const OwnedComponent exporter_ = OpenExporter(FileType);
  const OwnedComponent importer_ = Must(OpenDefault(kMovieImporterType, FileType));
  OwnedMovie imported_;
};

}  // namespace kv::test
