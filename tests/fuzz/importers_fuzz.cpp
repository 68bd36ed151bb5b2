// Files of any content through each importer, into a new movie. The first byte picks the importer:
// 0 DV stream, 1 FLI or FLC, 2 a sound resource in a handle, 3 picture resources. The DV importer takes an
// offset and a limit from the input first, and is asked for its properties afterwards; the picture importer
// takes up to four pictures, each with a 16-bit size in front.
#include <array>
#include <fstream>

#include "fuzz_host.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "standin/files/resource_part.h"
#include "support/exporting.h"
#include "support/outside_tools.h"
#include "support/test_movies.h"

namespace kv::fuzz {
namespace {

const std::string& ScratchFile() {
  static const test::ScratchFolder folder;
  static const std::string path = folder.file("input");
  return path;
}

FileSpec WrittenFile(ByteSpan bytes) {
  std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return test::FileSpecOf(ScratchFile());
}

Status ImportFile(ComponentInstance importer, const FileSpec& file, Movie movie) {
  Track used = nullptr;
  TimeValue added = 0;
  uint32_t result = 0;
  return MovieImporterImportFile(importer, &file, movie, nullptr, &used, 0, &added, kImportCreateTrack,
                                 &result);
}

void ImportDv(ComponentInstance importer, Movie movie, InputCursor& cursor) {
  if (cursor.byte() & 1) {
    const uint64_t offset = cursor.u32(), limit = cursor.u32();
    Ignore(MovieImporterSetOffsetAndLimit64(importer, &offset, &limit));
  }
  if (ImportFile(importer, WrittenFile(cursor.rest()), movie) != Status::Ok) return;
  for (const FourCC id : {"ntsc"_4cc, "lock"_4cc, "dvst"_4cc, "fidx"_4cc}) {
    FourCC type = 0;
    uint32_t size = 0, flags = 0;
    if (ComponentGetPropertyInfo(importer, kMovieImporterType, id, &type, &size, &flags) != Status::Ok)
      continue;
    std::vector<uint8_t> value(size);
    Ignore(ComponentGetProperty(importer, kMovieImporterType, id, size, value.data(), nullptr));
  }
}

void ImportFlic(ComponentInstance importer, Movie movie, InputCursor& cursor) {
  const FileSpec file = WrittenFile(cursor.rest());
  bool valid = false;
  Ignore(MovieImporterValidateFile(importer, &file, &valid));
  Ignore(ImportFile(importer, file, movie));
}

void ImportSoundHandle(ComponentInstance importer, Movie movie, InputCursor& cursor) {
  Ignore(MovieImporterSetChunkSize(importer, 1 + cursor.u16()));
  const Result<OwnedHandle> handle = NewHandleFrom(cursor.rest());
  if (!handle) return;
  Track used = nullptr;
  TimeValue added = 0;
  uint32_t result = 0;
  Ignore(MovieImporterImportHandle(importer, *handle, movie, nullptr, &used, 0, &added, 0, &result));
}

void ImportPictures(ComponentInstance importer, Movie movie, InputCursor& cursor) {
  const OwnedAtomContainer raw =
      test::ExportSettings{{{test::kRawVideo.spatial, {.frameRate = FixedFromInt(15)}}}}.atoms();
  Ignore(MovieImporterSetSettingsFromAtomContainer(importer, raw));
  standin::ResourceList pictures;
  const int count = 1 + cursor.byte() % 4;
  for (int16_t id = 1; id <= count; ++id) {
    const Input picture = cursor.take(cursor.u16());
    pictures.push_back({"PICT"_4cc, id, {picture.begin(), picture.end()}});
  }
  Ignore(ImportFile(importer, WrittenFile(standin::EncodeResourcePart(pictures)), movie));
}

struct Importer {
  FourCC subtype;
  void (*run)(ComponentInstance, Movie, InputCursor&);
};

constexpr std::array kImporters{Importer{"dvc!"_4cc, ImportDv}, Importer{"FLI "_4cc, ImportFlic},
                                Importer{"sfil"_4cc, ImportSoundHandle},
                                Importer{"PICS"_4cc, ImportPictures}};

void Import(Input input) {
  InputCursor cursor(input);
  const Importer& importer = kImporters[cursor.byte() % kImporters.size()];
  Result<OwnedComponent> instance = OpenDefault(kMovieImporterType, importer.subtype);
  Result<OwnedMovie> movie = NewMovie();
  if (!instance || !movie) std::abort();
  importer.run(*instance, *movie, cursor);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::Import);
  return 0;
}
