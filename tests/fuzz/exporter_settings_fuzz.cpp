// Settings atoms of any content given to each exporter and to the picture importer, which then give them
// back. When the second byte is odd, an exporter also exports a movie of video and sound with them, which
// lasts 1/300 s: settings may ask for any frame rate, and the work grows with it.
// The first byte picks the component.
#include <array>
#include <exception>

#include "fuzz_host.h"
#include "host/graphics_exporter.h"
#include "host/movie_importer.h"
#include "support/exporting.h"
#include "support/must.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::fuzz {
namespace {

constexpr FourCC kPictureImporter = "PICS"_4cc;
constexpr std::array kComponents{kMovieFileType, "VfW "_4cc,      "dvc!"_4cc,
                                 "FLI "_4cc,     "AIFF"_4cc,      "WAVE"_4cc,
                                 "ULAW"_4cc,     "sfil"_4cc,      kGraphicsExporterType,
                                 "kvlk"_4cc,     kPictureImporter};

void ExportWith(ComponentInstance exporter) {
  static const test::ScratchFolder folder;
  static const std::string path = folder.file("output");
  static const std::vector<test::Picture> pictures = test::Clip{.width = 16, .height = 16}.frames(2);
  try {
    const OwnedMovie movie = test::Must(NewMovie());
    test::AddRawVideoTrack(movie, pictures, {.scale = 600, .duration = 1});
    test::AddSoundTrack(movie, test::Samples(74), 22050, 1);
    Ignore(test::ExportMovie(exporter, movie, path));
  } catch (const std::exception&) {
    // The host could not build the movie.
  }
}

void Apply(Input input) {
  InputCursor cursor(input);
  const FourCC subtype = kComponents[cursor.byte() % kComponents.size()];
  const bool exports = cursor.byte() & 1;
  const bool importer = subtype == kPictureImporter;
  Result<OwnedComponent> component = OpenDefault(importer ? kMovieImporterType : kMovieExporterType, subtype);
  const Result<OwnedHandle> atoms = NewHandleFrom(cursor.rest());
  if (!component || !atoms) return;
  OwnedAtomContainer back;
  if (importer) {
    if (MovieImporterSetSettingsFromAtomContainer(*component, *atoms) != Status::Ok) return;
    Ignore(MovieImporterGetSettingsAsAtomContainer(*component, back.out()));
    return;
  }
  if (MovieExporterSetSettingsFromAtomContainer(*component, *atoms) != Status::Ok) return;
  Ignore(MovieExporterGetSettingsAsAtomContainer(*component, back.out()));
  if (exports) ExportWith(*component);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::Apply);
  return 0;
}
