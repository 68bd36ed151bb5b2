/*
 * Builds small movies and lists named exports of them, each a function that takes the folder to
 * write into. ReferenceExports joins a fixed list with entries for some sound file types and one
 * for each image or sound compressor that the library lists, so a new compressor gets its entry
 * without a change here. The writers, except the one for sound resources, go through ExportWith,
 * which opens the exporter, applies settings if there are some and answers the status.
 * ReferenceContentsOf reads a folder back in a form that does not depend on where the folder lies.
 */
#include "support/reference_exports.h"

#include <algorithm>

#include "host/graphics_exporter.h"
#include "host/image_codec.h"
#include "host/movie_files.h"
#include "host/sound_components.h"
#include "standin/library_components.h"
#include "support/exporting.h"
#include "support/must.h"
#include "support/test_movies.h"

namespace kv::test {
namespace {

constexpr Clip kClip{.width = 64, .height = 48};

bool IsDvCompressor(FourCC type) {
  return type == "dvc "_4cc || type == "dvcp"_4cc || type == "dvpp"_4cc;
}

// A tenth of a second of stereo noise and, where asked for, pictures of the clip, 1/15 s each.
OwnedMovie ShortMovie(int frames, Clip clip = kClip) {
  OwnedMovie movie = Must(NewMovie());
  // With no frames the movie gets no video track at all, which the exports of sound alone rely on.
  if (frames > 0) AddRawVideoTrack(movie, clip.frames(frames));
  // 4410 samples are 2205 for each of the two channels, and 2205 / 22050 Hz is 0.1 s.
  AddSoundTrack(movie, Noise(2 * 2205), 22050, 2);
  return movie;
}

Status ExportWith(FourCC fileType, FourCC manufacturer, Movie movie, const std::string& path,
                  const ExportSettings* settings = nullptr) {
  KV_TRY_ASSIGN(const OwnedComponent exporter,
                OpenComponent(HostFindNextComponent({}, {kMovieExporterType, fileType, manufacturer})));
  // Without settings the exporter keeps those it starts out with.
  if (settings) {
    const OwnedAtomContainer atoms = settings->atoms();
    KV_TRY(MovieExporterSetSettingsFromAtomContainer(exporter, atoms));
  }
  return ExportMovie(exporter, movie, path);
}

// Through the movie exporter, which stores the frames as the compressor gives them.
Status WriteCompressed(FourCC codecType, const std::string& folder) {
  // DV types get one frame of 720 by 480 for "dvc " and of 720 by 576 for the other two. Other
  // codecs get three frames of 64 by 48, which is more than the key frame rate of 2 set below.
  const bool dv = IsDvCompressor(codecType);
  const OwnedMovie movie =
      dv ? ShortMovie(1, {.width = 720, .height = codecType == "dvc "_4cc ? 480 : 576}) : ShortMovie(3);
  const ExportSettings settings{
      ExportSettings::Video{{.codecType = codecType, .depth = 24, .spatialQuality = kNormalQuality},
                            {.temporalQuality = kNormalQuality, .keyFrameRate = 2}},
      ExportSettings::Sound{}};
  return ExportWith(kMovieFileType, kMakerCode, movie, folder + "/out.mov", &settings);
}

// The pictures and sound as they are; the codecs have their own exports.
Status WriteMovie(const std::string& folder) {
  const OwnedMovie movie = ShortMovie(3);
  // The sound settings repeat the movie's own rate and channel count, so neither has to be
  // converted.
  const ExportSettings settings{ExportSettings::Video{{.codecType = "raw "_4cc, .depth = 24}},
                                ExportSettings::Sound{"twos"_4cc, 22050, 16, 2}};
  return ExportWith(kMovieFileType, kMakerCode, movie, folder + "/out.mov", &settings);
}

// Sound alone, which the movie exporter stores as the compressor gives it.
Status WriteSoundCompressed(FourCC format, const std::string& folder) {
  const OwnedMovie movie = ShortMovie(0);
  // The empty first member leaves video out of the settings, to match a movie without pictures.
  const ExportSettings settings{std::nullopt, ExportSettings::Sound{format, 22050, 16, 2}};
  return ExportWith(kMovieFileType, kMakerCode, movie, folder + "/out.mov", &settings);
}

Status WriteSoundFile(FourCC fileType, const std::string& folder) {
  const OwnedMovie movie = ShortMovie(0);
  // These exporters are looked up with the sound media type in the manufacturer's place, where
  // other exports here pass kMakerCode.
  return ExportWith(fileType, kSoundMedia, movie, folder + "/out");
}

Status WriteSoundResource(const std::string& folder) {
  const OwnedMovie movie = ShortMovie(0);
  KV_TRY_ASSIGN(const OwnedComponent exporter,
                OpenComponent(HostFindNextComponent({}, {kMovieExporterType, "snd "_4cc, kSoundMedia})));
  KV_TRY_ASSIGN(const OwnedHandle sound, NewHandle());
  // This export goes into a handle, from time 0 for the movie's whole duration. Its bytes are then
  // written to a file, so that it can be compared like the others.
  KV_TRY(MovieExporterToHandle(exporter, sound, movie, nullptr, 0, HostGetMovieDuration(movie)));
  WriteFile(folder + "/out.snd", BytesOf(sound));
  return Status::Ok;
}

// A link needs a movie that lives in a file.
Status WriteMediaLink(const std::string& folder) {
  const OwnedMovie made = ShortMovie(2);
  KV_TRY_ASSIGN(const OwnedHandle alias, NewAlias(FileSpecOf(folder + "/linked.mov")));
  // The stored movie stays in the folder beside the link, so the folder's contents include both
  // files.
  const OwnedMovie stored(HostWriteMovieToDataRef(made, kWriteMovieAtom, alias, kAliasDataRef, 0));
  if (!stored) return Status::Failed;
  WriteFile(folder + "/out.kvl", {});  // the exporter takes the place of a file that the client made
  return ExportWith("kvlk"_4cc, kMakerCode, stored, folder + "/out.kvl");
}

// Frames at 29.97 a second and sound that ends inside the last of them.
Status WriteAvi(const std::string& folder) {
  const OwnedMovie movie = Must(NewMovie());
  AddRawVideoTrack(movie, Clip{.width = 48, .height = 32}.frames(5), {30000, 1001});
  AddSoundTrack(movie, Noise(2 * 3700), 22050, 2);
  return ExportWith("VfW "_4cc, kMakerCode, movie, folder + "/out.avi");
}

// Codes can contain spaces, which are replaced to keep the export's name in one piece: "dvc "
// gives "dvc_", and its entry is "codec_dvc_".
std::string Named(FourCC code) {
  std::string name = FourCCText(code);
  std::ranges::replace(name, ' ', '_');
  return name;
}

}  // namespace

std::vector<ReferenceExport> ReferenceExports() {
  const auto exportOf = [](FourCC fileType, FourCC manufacturer = kMakerCode) {
    // The codes are captured by value because the function is called after exportOf has returned.
    return [=](const std::string& folder) -> Status {
      const OwnedMovie movie = ShortMovie(3);
      return ExportWith(fileType, manufacturer, movie, folder + "/out");
    };
  };
  std::vector<ReferenceExport> exports{
      {"avi", WriteAvi},
      {"movie", WriteMovie},
      {"dv", exportOf("dvc!"_4cc)},
      {"flc", exportOf("FLI "_4cc)},
      {"pictures", exportOf(kGraphicsExporterType)},
      {"link", WriteMediaLink, true},
      {"snd", WriteSoundResource},
  };
  // Binding the type leaves the folder as the only argument, which is the signature that `write`
  // needs.
  for (const FourCC type : {"WAVE"_4cc, "AIFF"_4cc, "ULAW"_4cc, "sfil"_4cc})
    exports.push_back({"sound_" + Named(type), std::bind_front(WriteSoundFile, type)});

  std::vector<standin::ExportedComponent> components;
  standin::StandInListLibraryComponents(&components);
  for (const standin::ExportedComponent& component : components) {
    const FourCC type = component.description.subtype;
    if (component.description.type == kImageCompressorType)
      exports.push_back({"codec_" + Named(type), std::bind_front(WriteCompressed, type)});
    if (component.description.type == kSoundCompressorType)
      exports.push_back({"sound_codec_" + Named(type), std::bind_front(WriteSoundCompressed, type)});
  }
  return exports;
}

FolderContents ReferenceContentsOf(const ReferenceExport& reference, const std::string& folder) {
  FolderContents contents = ContentsOf(folder);
  if (!reference.namesItsFolder) return contents;
  // Only the file's own name is left of the link's target.
  for (auto& [name, bytes] : contents) {
    // The bytes are edited as text and put back. A file without a src attribute stays as it is,
    // and only the first such attribute is changed.
    std::string text(bytes.begin(), bytes.end());
    constexpr std::string_view kSource = "src=\"";
    const size_t start = text.find(kSource);
    if (start == std::string::npos) continue;
    const size_t end = text.find('"', start + kSource.size());
    // Both kinds of separator are looked for, so that paths from different platforms reduce to the
    // same name.
    const size_t lastPart = text.find_last_of("/\\", end);
    // For src="/tmp/a/linked.mov" this erases the 7 characters "/tmp/a/" and leaves
    // src="linked.mov".
    text.erase(start + kSource.size(), lastPart + 1 - start - kSource.size());
    bytes.assign(text.begin(), text.end());
  }
  return contents;
}

}  // namespace kv::test
