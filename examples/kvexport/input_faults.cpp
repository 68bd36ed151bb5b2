#include "input_faults.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "base/atoms.h"
#include "base/byte_reader.h"
#include "base/value_bytes.h"

#include "codecs.h"
#include "dv_output.h"
#include "host/audio_converter.h"
#include "host/components.h"
#include "host/image_codec.h"
#include "host/image_compression.h"
#include "host/image_description.h"
#include "host/matrix.h"
#include "host/media.h"
#include "host/movie_importer.h"
#include "host/offscreen_world.h"
#include "host/properties.h"
#include "host/sound_components.h"
#include "host/sound_description.h"
#include "platform/platform.h"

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

// The movie atom of a movie file, read from the file's top-level atoms; empty where there is none, or it is
// larger than any movie atom that a reader keeps in memory.
Bytes MovieAtomOf(const std::string& path) {
  constexpr uint64_t kLargestMovieAtom = uint64_t{1} << 28;
  std::ifstream file(path, std::ios::binary);
  for (uint64_t at = 0;;) {
    uint8_t head[16];
    file.seekg(static_cast<std::streamoff>(at));
    if (!file.read(reinterpret_cast<char*>(head), kAtomHeadSize)) return {};
    uint64_t size = LoadBig<uint32_t>(head);
    uint64_t headSize = kAtomHeadSize;
    if (size == 1) {
      if (!file.read(reinterpret_cast<char*>(head + kAtomHeadSize), 8)) return {};
      size = LoadBig<uint64_t>(head + kAtomHeadSize);
      headSize += 8;
    }
    if (size < headSize) return {};
    if (LoadBig<FourCC>(head + 4) == "moov"_4cc) {
      if (size - headSize > kLargestMovieAtom) return {};
      Bytes payload(static_cast<size_t>(size - headSize));  // at most kLargestMovieAtom
      if (!file.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size())))
        return {};
      return payload;
    }
    at += size;
  }
}

// Which edit of which track of the movie file no movie can play, and why, as the file's edit lists hold them:
// "edit 2 of 3 of track 1, which plays its media backwards"; empty where none is found.
std::string UnplayableEdit(const std::string& path) {
  constexpr int64_t kEmpty = -1;
  const Bytes movie = MovieAtomOf(path);
  AtomWalker tracks(movie);
  for (int track = 1; const auto atom = tracks.next();) {
    if (atom->type != "trak"_4cc) continue;
    const std::optional<ByteSpan> edits = FindFlatAtom(atom->payload, "edts"_4cc);
    const std::optional<ByteSpan> list = edits ? FindFlatAtom(*edits, "elst"_4cc) : std::nullopt;
    const std::string where = " of track " + std::to_string(track++);
    if (!list) continue;
    ByteReader in(*list);
    const bool wide = in.big<uint8_t>() == 1;  // 64-bit times
    in.skip(3);
    const auto time = [&] { return wide ? in.big<int64_t>() : int64_t{in.big<int32_t>()}; };
    int64_t end = 0;
    const uint32_t count = in.big<uint32_t>();
    for (uint32_t index = 1; index <= count; ++index) {
      const int64_t duration = time();
      const int64_t mediaTime = time();
      const Fixed rate = in.big<Fixed>();
      const std::string edit = "edit " + std::to_string(index) + " of " + std::to_string(count) + where;
      if (!in.ok()) return edit + ", which the list cuts short";
      if (rate < 0) return edit + ", which plays its media backwards";
      if (mediaTime < kEmpty) return edit + ", which starts before its media";
      if (duration < 0) return edit + ", which lasts less than no time";
      if (duration > INT32_MAX - end || mediaTime > INT32_MAX)
        return edit + ", which ends past what a movie holds";
      end += duration;
    }
  }
  return {};
}

// Why a sample could not be read, in a sentence.
std::string UnreadSample(const std::string& name, Status status) {
  if (status == Status::IoError || status == Status::EndOfData)
    return WithCode("cannot read " + name + ": the file ends in the middle of its data", status);
  return WithCode("cannot read " + name + ": " + std::string(StatusText(status)), status);
}

// The first of a picture track's samples that cannot be read or decoded, counted from 1, with when it
// starts in seconds.
struct FaultyFrame {
  int64_t number = 0;
  double seconds = 0;
  Status status = Status::Ok;
  bool unread = false;
  std::string size;  // as its description states it, "320 x 240"
};

// Has the samples decoded in their order, each description by a sequence of its own, as an export has them
// decoded, up to the first that fails. None when all decode, when the handles for them cannot be made, or
// once a stop is requested.
std::optional<FaultyFrame> FirstFaultyFrame(Media media) {
  const TimeValue end = HostGetMediaDuration(media);
  const TimeScale scale = std::max(HostGetMediaTimeScale(media), 1);
  const Result<OwnedHandle> data = NewHandle(), description = NewHandle();
  if (!data || !description) return std::nullopt;
  OwnedImageSequence sequence;
  OwnedWorld world;
  std::string stated;
  int32_t shown = 0;
  int64_t number = 1;
  for (TimeValue time = 0; time < end && !StopRequested(); ++number) {
    TimeValue start = 0;
    TimeValue duration = 0;
    uint32_t size = 0;
    uint32_t count = 0;
    int32_t index = 0;
    const FaultyFrame here{number, static_cast<double>(time) / scale};
    const Status read = HostGetMediaSample(media, *data, 0, &size, time, &start, &duration, *description,
                                           &index, 1, &count, nullptr);
    if (read != Status::Ok) return FaultyFrame{here.number, here.seconds, read, true};
    if (duration <= 0 || count == 0) break;
    time = start + duration * static_cast<TimeValue>(count);
    if (index != shown || !sequence) {
      sequence.reset();
      const auto* image = CheckedRecordOf<ImageFormatDescription>(*description);
      if (!image) return FaultyFrame{here.number, here.seconds, Status::BadSampleDescription, false};
      stated = std::to_string(image->width) + " x " + std::to_string(image->height);
      // A frame larger than any world is drawn into one of a pixel, so that its decompressor gives the
      // verdict on it; where it takes the frame, the host's own world for it is what fails.
      const Rect frame = Rect::OfSize(image->width, image->height);
      Result<OwnedWorld> made = NewWorld(pixel_format::kArgb, frame);
      MatrixRecord shrunk;
      const bool whole = made.status() != Status::OutOfMemory;
      if (!whole) {
        HostSetMatrixFromRects(&shrunk, frame, Rect::OfSize(1, 1));
        made = NewWorld(pixel_format::kArgb, Rect::OfSize(1, 1));
      }
      if (!made) return FaultyFrame{here.number, here.seconds, made.status(), false};
      world = std::move(*made);
      const Status begun = HostBeginDecompressionSequence(
          sequence.out(), *description, world, whole ? nullptr : &shrunk, kDitherMode, kHighQuality, {});
      if (begun != Status::Ok) return FaultyFrame{here.number, here.seconds, begun, false, stated};
      shown = index;
    }
    const ByteSpan bytes = BytesOf(*data);
    const Status decoded = HostDecompressSequenceFrame(
        sequence, bytes.data(), static_cast<int32_t>(std::min<size_t>(size, bytes.size())));
    if (decoded != Status::Ok) return FaultyFrame{here.number, here.seconds, decoded, false, stated};
  }
  return std::nullopt;
}

// Up to the first that cannot be read, or until a stop is requested.
Status ReadEverySample(Media media) {
  const TimeValue end = HostGetMediaDuration(media);
  KV_TRY_ASSIGN(const OwnedHandle data, NewHandle());
  for (TimeValue time = 0; time < end && !StopRequested();) {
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

// Where the first DIF sequence starts among the first 128 KiB of a DV stream file, as its importer looks for
// it: the header block of sequence 0, then two subcode, three VAUX and an audio block (IEC 61834-2), each
// block's type in the top three bits of its first byte.
std::optional<uint64_t> DvStreamStart(const std::string& path) {
  constexpr size_t kBlockBytes = 80;
  constexpr uint8_t kLeadingTypes[] = {0, 1, 1, 2, 2, 2, 3};
  std::vector<char> head(128 * 1024);
  std::ifstream file(path, std::ios::binary);
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(file.gcount()));
  const auto byteAt = [&](size_t at) { return static_cast<uint8_t>(head[at]); };
  for (size_t at = 0; at + std::size(kLeadingTypes) * kBlockBytes <= head.size(); ++at) {
    bool found = byteAt(at + 1) >> 4 == 0;
    for (size_t block = 0; found && block < std::size(kLeadingTypes); ++block)
      found = byteAt(at + block * kBlockBytes) >> 5 == kLeadingTypes[block];
    if (found) return at;
  }
  return std::nullopt;
}

// The bytes of the whole frames that an imported DV stream's picture track refers to: one frame for each
// sample, of 10 DIF sequences of 12,000 bytes in NTSC and 12 in PAL, twice that at 50 Mbit/s.
uint64_t WholeDvFrameBytes(Movie movie) {
  const Track track = FindTrackOfType(movie, kVideoMedia);
  if (!track) return 0;
  const Media media = HostGetTrackMedia(track);
  const Result<OwnedHandle> description = SampleDescriptionOf(media, 1);
  if (!description) return 0;
  const std::optional<DvVariant> variant = DvVariantOf(ImageDescriptionOf(*description).codecType);
  if (!variant) return 0;
  const uint64_t frameBytes =
      uint64_t{variant->standard == "ntsc"_4cc ? 120000u : 144000u} * (variant->format == "dvp5"_4cc ? 2 : 1);
  return frameBytes * static_cast<uint64_t>(std::max(HostGetMediaSampleCount(media), 0));
}

// Whether an edit of the track starts within its media, and so plays a sample of it: one that starts past the
// media's end plays none, as an empty one. A track of more edits than are looked at counts as playing.
bool PlaysItsMedia(Track track) {
  constexpr int kMostEditsLookedAt = 4096;
  const TimeValue mediaEnd = HostGetMediaDuration(HostGetTrackMedia(track));
  TimeValue time = 0;
  for (int edit = 0; edit < kMostEditsLookedAt; ++edit) {
    const TimeValue mediaTime = HostTrackTimeToMediaTime(time, track);
    if (mediaTime >= 0 && mediaTime < mediaEnd) return true;
    TimeValue next = kNoTime;
    HostGetTrackNextTime(track, kNextEdit | kIgnoreActiveSegment, time, kFixedOne, &next, nullptr);
    if (next == kNoTime || next <= time) return false;
    time = next;
  }
  return true;
}

// Linear sound, which the host converts itself, or sound that a decompressor reads.
bool IsDecodable(Handle description) {
  const Result<AudioStreamFormat> stream = StreamFormatOf(description);
  return (stream && stream->format == kLinearPcmFormat) ||
         HostFindNextComponent(
             {}, {kSoundDecompressorType, RecordOf<SoundFormatDescription>(description).format});
}

// Whether the host makes a converter of the stream into floats of its own rate and channels.
bool Converts(const AudioStreamFormat& stream) {
  const uint32_t frameBytes = 4 * stream.channelsPerFrame;
  const AudioStreamFormat floats{.format = kLinearPcmFormat,
                                 .formatFlags = kPcmIsFloat | kPcmIsPacked,
                                 .bytesPerPacket = frameBytes,
                                 .framesPerPacket = 1,
                                 .bytesPerFrame = frameBytes,
                                 .channelsPerFrame = stream.channelsPerFrame,
                                 .bitsPerChannel = 32};
  AudioConverter converter = nullptr;
  if (HostNewAudioConverter(stream, floats, &converter) != Status::Ok) return false;
  Ignore(HostDisposeAudioConverter(converter));
  return true;
}

// The field of a stream that no converter reads, as the description states it: "a rate of nan Hz" or "0
// channels". Empty where the host converts the stream. The rate is at fault where the same stream at an
// ordinary rate converts.
std::string UnreadField(const AudioStreamFormat& stream) {
  constexpr double kOrdinaryRate = 8000;
  if (Converts(stream)) return {};
  char rate[64];
  std::snprintf(rate, sizeof rate, "a rate of %g Hz", stream.sampleRate);
  AudioStreamFormat atOrdinaryRate = stream;
  atOrdinaryRate.sampleRate = kOrdinaryRate;
  if (!std::isfinite(stream.sampleRate) || stream.sampleRate <= 0 || Converts(atOrdinaryRate)) return rate;
  return std::to_string(stream.channelsPerFrame) + (stream.channelsPerFrame == 1 ? " channel" : " channels");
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
    if (!description || IsDecodable(*description)) continue;
    const FourCC format = RecordOf<SoundFormatDescription>(*description).format;
    return FileName(path) + ": its sound is '" + PrintableCode(format) +
           "', which no decompressor here reads, so it cannot give " + output + " its sound";
  }
  return {};
}

std::string UnreadableSound(const std::string& path, Movie movie) {
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, kSoundMedia, index); ++index) {
    const Result<OwnedHandle> description = SampleDescriptionOf(HostGetTrackMedia(track), 1);
    if (!description || !IsDecodable(*description)) continue;
    std::string named = FileName(path) + ": sound track " + std::to_string(index);
    const Result<AudioStreamFormat> stream = StreamFormatOf(*description);
    if (!stream) {
      named.append(": its description cannot be read: ").append(StatusText(stream.status()));
      return WithCode(named, stream.status());
    }
    if (const std::string field = UnreadField(*stream); !field.empty())
      return WithCode(named.append(" states ").append(field).append(", which no converter reads"),
                      Status::WrongFormat);
  }
  return {};
}

std::string CutShortFrame(ComponentInstance importer, const std::string& path, Movie movie, Status imported) {
  if (DescribeComponent(importer).subtype != kDvStreamFileType) return {};
  const std::optional<uint64_t> start = DvStreamStart(path);
  std::error_code error;
  const uint64_t size = std::filesystem::file_size(path, error);
  if (!start || error || size <= *start) return {};
  if (imported == Status::Ok) {
    if (size - *start <= WholeDvFrameBytes(movie)) return {};
    return FileName(path) + " ends inside its last frame, which is cut short and left out";
  }
  // The importer finds the stream and answers that it holds no frame only when the first is cut short.
  if (imported != Status::EndOfData) return {};
  return WithCode(
      "cannot read " + FileName(path) + ": it ends inside its first frame, so it holds no whole one",
      imported);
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
  if (status == Status::BadEditList) {
    const std::string edit = UnplayableEdit(path);
    return WithCode("cannot read " + FileName(path) + ": " +
                        (edit.empty() ? std::string(StatusText(status)) : "no movie plays its " + edit),
                    status);
  }
  if (status != Status::Unsupported) return WithCode(NotOfItsKind(path), status);
  return WithCode(
      "cannot read " + FileName(path) + ": its samples lie in movie fragments, which nothing here reads",
      status);
}

std::string InputFault(const std::string& path, Movie movie) {
  for (int32_t index = 1; index <= HostGetMovieTrackCount(movie); ++index) {
    const Status status = ReadEverySample(HostGetTrackMedia(HostGetMovieIndexedTrack(movie, index)));
    if (status != Status::Ok) return UnreadSample(FileName(path), status);
  }
  return {};
}

std::string DamagedFrame(const std::string& path, Movie movie) {
  std::optional<FaultyFrame> first;
  int32_t firstTrack = 0;
  int32_t tracks = 0;
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, kVideoMedia, index); ++index) {
    tracks = index;
    const std::optional<FaultyFrame> fault = FirstFaultyFrame(HostGetTrackMedia(track));
    if (fault && (!first || fault->seconds < first->seconds)) {
      first = fault;
      firstTrack = index;
    }
  }
  if (!first) return {};
  const std::string name = FileName(path);
  if (first->unread) return UnreadSample(name, first->status);
  const std::string frame = "frame " + std::to_string(first->number) +
                            (tracks > 1 ? " of picture track " + std::to_string(firstTrack) : std::string());
  const std::string why = first->status == Status::PictureTooLarge
                              ? "its picture of " + first->size + " is too large for its data"
                              : std::string(StatusText(first->status));
  return WithCode(name + ": " + frame + " is damaged: " + why, first->status);
}

bool HasSamplesOfType(Movie movie, FourCC mediaType) {
  for (int32_t index = 1; const Track track = FindTrackOfType(movie, mediaType, index); ++index) {
    const Media media = HostGetTrackMedia(track);
    if (HostGetMediaSampleCount(media) > 0 && HostGetMediaDuration(media) > 0 &&
        HostGetTrackDuration(track) > 0 && PlaysItsMedia(track))
      return true;
  }
  return false;
}

std::string MissingMedia(const std::string& path, Movie movie, const std::string& output, bool takesPictures,
                         bool takesSound) {
  if ((!takesPictures && !takesSound) || (takesPictures && HasSamplesOfType(movie, kVideoMedia)) ||
      (takesSound && HasSamplesOfType(movie, kSoundMedia)))
    return {};
  const char* lacking = !takesSound      ? "no pictures"
                        : !takesPictures ? "no sound"
                                         : "no pictures and no sound";
  return "cannot write " + output + ": " + FileName(path) + " has " + lacking;
}

}  // namespace kv::example
