#include "input_faults.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "codecs.h"
#include "host/components.h"
#include "host/image_codec.h"
#include "host/image_description.h"
#include "host/media.h"
#include "host/movie_importer.h"
#include "host/properties.h"
#include "host/sound_components.h"
#include "host/sound_description.h"

namespace kv::example {
namespace {

// The name that a message gives a file: its own, without the folders.
std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Said letter by letter, a kind such as FLC begins with a vowel when its first letter's name does.
bool SaidWithAn(std::string_view kind) {
  return !kind.empty() && std::string_view("AEFHILMNORSX").find(kind[0]) != std::string_view::npos;
}

Status ReadEverySample(Media media) {
  const TimeValue end = HostGetMediaDuration(media);
  KV_TRY_ASSIGN(const OwnedHandle data, NewHandle());
  for (TimeValue time = 0; time < end;) {
    TimeValue start = 0;
    TimeValue duration = 0;
    uint32_t size = 0;
    uint32_t count = 0;
    KV_TRY(HostGetMediaSample(media, data, 0, &size, time, &start, &duration, nullptr, nullptr, 0, &count,
                              nullptr));
    if (duration <= 0 || count == 0) return Status::Ok;
    time = start + duration * static_cast<TimeValue>(count);
  }
  return Status::Ok;
}

// A code read from a file may hold any byte; those that are not printable are given by their value.
std::string PrintableCode(FourCC code) {
  std::string text;
  for (const char c : CodeName(code)) {
    if (c >= ' ' && c <= '~') {
      text.push_back(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(c));
      text.append(escaped);
    }
  }
  return text;
}

// What a person calls the codes that the library imports but neither decodes nor codes.
std::string Described(FourCC codec) {
  std::string text(1, '\'');
  text.append(PrintableCode(codec)).append(1, '\'');
  const bool dv50 = codec == "dv5n"_4cc || codec == "dv5p"_4cc;
  return text.append(dv50 ? ", DV at 50 Mbit/s, which nothing here decodes or codes"
                          : ", which no decompressor here reads");
}

}  // namespace

std::optional<FourCC> UnreadableCodec(Movie movie) {
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, kVideoMedia, index); ++index) {
    const Result<OwnedHandle> description = SampleDescriptionOf(HostGetTrackMedia(track), 1);
    if (!description) continue;
    const FourCC codec = ImageDescriptionOf(*description).codecType;
    if (!HostFindNextComponent({}, {kImageDecompressorType, codec})) return codec;
  }
  return std::nullopt;
}

std::string UnreadableVideo(const std::string& path, Movie movie) {
  const std::optional<FourCC> codec = UnreadableCodec(movie);
  if (!codec) return {};
  return FileName(path) + ": its video is " + Described(*codec);
}

std::string UndecodableSound(const std::string& path, Movie movie, const std::string& output) {
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, kSoundMedia, index); ++index) {
    const Result<OwnedHandle> description = SampleDescriptionOf(HostGetTrackMedia(track), 1);
    if (!description) continue;
    // Linear sound the host converts itself.
    const Result<AudioStreamFormat> stream = StreamFormatOf(*description);
    const FourCC format = RecordOf<SoundFormatDescription>(*description).format;
    if ((stream && stream->format == kLinearPcmFormat) ||
        HostFindNextComponent({}, {kSoundDecompressorType, format}))
      continue;
    return FileName(path) + ": its sound is '" + PrintableCode(format) +
           "', which no decompressor here reads, so it cannot give " + output + " its sound";
  }
  return {};
}

std::string CutShortFrame(ComponentInstance importer, const std::string& path) {
  constexpr FourCC kLastFrameCut = "cutf"_4cc;
  const Result<bool> cut = GetProperty<bool>(importer, kMovieImporterType, kLastFrameCut);
  if (!cut || !*cut) return {};
  return FileName(path) + " ends inside its last frame, which is cut short and left out";
}

std::string WithCode(const std::string& sentence, Status status) {
  return sentence + " (" + std::to_string(static_cast<int>(status)) + ")";
}

std::string NotOfItsKind(const std::string& path) {
  std::string kind = std::filesystem::path(path).extension().string();
  if (!kind.empty()) kind.erase(0, 1);
  for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string name = FileName(path);
  if (kind == "MOV") return name + " is not a movie file, or is missing its index";
  return name + " is not " + (SaidWithAn(kind) ? "an " : "a ") + kind + " file";
}

std::string UnopenedMovie(const std::string& path, Status status) {
  if (status != Status::Unsupported) return WithCode(NotOfItsKind(path), status);
  return WithCode(
      "cannot read " + FileName(path) + ": its samples lie in movie fragments, which nothing here reads",
      status);
}

std::string InputFault(const std::string& path, Movie movie) {
  const std::string name = FileName(path);
  for (int32_t index = 1; index <= HostGetMovieTrackCount(movie); ++index) {
    const Status status = ReadEverySample(HostGetTrackMedia(HostGetMovieIndexedTrack(movie, index)));
    if (status == Status::IoError || status == Status::EndOfData)
      return WithCode("cannot read " + name + ": the file ends in the middle of its data", status);
    if (status != Status::Ok)
      return WithCode("cannot read " + name + ": " + std::string(StatusText(status)), status);
  }
  return {};
}

}  // namespace kv::example
