// Files of any content through each importer, into a new movie. The first byte picks the importer:
// 0 DV stream, 1 FLI or FLC, 2 a sound resource, 3 picture resources. The DV importer takes an offset and a
// limit from the input first, is asked for its properties afterwards, and the movie's sound is extracted;
// the sound importer takes its placement, imports twice and the sound is extracted too (with the choice's
// bit 0x10, the rest is the whole resource file rather than one sound resource in it); the picture
// importer takes up to four pictures, each with a 16-bit size in front.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "fuzz_host.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "standin/files/resource_part.h"
#include "standin/pictures/picture_contents.h"
#include "support/exporting.h"
#include "support/test_movies.h"

namespace kv::fuzz {
namespace {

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
  ExtractSomeSound(movie);
}

void ImportFlic(ComponentInstance importer, Movie movie, InputCursor& cursor) {
  const FileSpec file = WrittenFile(cursor.rest());
  bool valid = false;
  Ignore(MovieImporterValidateFile(importer, &file, &valid));
  Ignore(ImportFile(importer, file, movie));
}

// Twice into the same movie, placed as the input says, from a handle or from the resource part of a file.
void ImportSound(ComponentInstance importer, Movie movie, InputCursor& cursor) {
  const uint8_t choice = cursor.byte();
  const bool fromFile = choice & 1;
  const bool wholeFile = choice & 0x10;
  const uint32_t flags = choice >> 1 & (kImportCreateTrack | kImportInParallel | kImportMustUseTrack);
  Ignore(MovieImporterSetChunkSize(importer, 1 + cursor.u16()));
  Ignore(MovieImporterSetDuration(importer, cursor.u16()));
  const TimeValue time = cursor.u16();
  const Input resource = cursor.rest();
  const std::vector<uint8_t> resourceFile =
      wholeFile ? std::vector<uint8_t>(resource.begin(), resource.end())
                : standin::EncodeResourcePart({{"snd "_4cc, 128, {resource.begin(), resource.end()}}});
  Track used = nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    TimeValue added = 0;
    uint32_t result = 0;
    const uint32_t placement = pass == 0 ? kImportCreateTrack : flags;
    if (fromFile) {
      const FileSpec file = WrittenFile(resourceFile);
      if (MovieImporterImportFile(importer, &file, movie, used, &used, time, &added, placement, &result) !=
          Status::Ok)
        return;
    } else {
      const Result<OwnedHandle> handle = NewHandleFrom(resource);
      if (!handle || MovieImporterImportHandle(importer, *handle, movie, used, &used, time, &added, placement,
                                               &result) != Status::Ok)
        return;
    }
  }
  ExtractSomeSound(movie);
}

// Drawing a picture of hundreds of millions of pixels is work, not a hang: such inputs are left out, whether
// the picture's frame or one of the images it holds is that large.
bool IsModest(Input picture) {
  constexpr int64_t kMostPixels = 1 << 22;
  if (picture.size() < 10) return true;
  const auto at = [&](size_t offset) { return int64_t{LoadBig<int16_t>(&picture[offset])}; };
  if (std::abs((at(6) - at(2)) * (at(8) - at(4))) > kMostPixels) return false;
  const Result<standin::PictureContents> contents = standin::PictureContents::Parse(picture);
  if (!contents) return true;
  return std::ranges::all_of(contents->images, [](const standin::PictureImage& image) {
    ImageFormatDescription description{};
    std::memcpy(&description, image.description.data(),
                std::min(sizeof description, image.description.size()));
    return int64_t{description.width} * description.height <= kMostPixels;
  });
}

void ImportPictures(ComponentInstance importer, Movie movie, InputCursor& cursor) {
  const OwnedAtomContainer raw =
      test::ExportSettings{{{test::kRawVideo.spatial, {.frameRate = FixedFromInt(15)}}}}.atoms();
  Ignore(MovieImporterSetSettingsFromAtomContainer(importer, raw));
  standin::ResourceList pictures;
  const int count = 1 + cursor.byte() % 4;
  for (int16_t id = 1; id <= count; ++id) {
    const Input picture = cursor.take(cursor.u16());
    if (!IsModest(picture)) return;
    pictures.push_back({"PICT"_4cc, id, {picture.begin(), picture.end()}});
  }
  Ignore(ImportFile(importer, WrittenFile(standin::EncodeResourcePart(pictures)), movie));
}

struct Importer {
  FourCC subtype;
  void (*run)(ComponentInstance, Movie, InputCursor&);
};

constexpr std::array kImporters{Importer{"dvc!"_4cc, ImportDv}, Importer{"FLI "_4cc, ImportFlic},
                                Importer{"sfil"_4cc, ImportSound}, Importer{"PICS"_4cc, ImportPictures}};

void Import(Input input) {
  InputCursor cursor(input);
  const Importer& importer = kImporters[cursor.byte() % kImporters.size()];
  Result<OwnedComponent> instance = OpenDefault(kMovieImporterType, importer.subtype);
  Result<OwnedMovie> movie = NewMovie();
  if (!instance || !movie) return;
  importer.run(*instance, *movie, cursor);
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::Import);
  return 0;
}
