// A movie written into a handle, and a new movie made from one. The handle names the stores of the samples,
// so it is good within this process only.
#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "standin/core/services.h"
#include "standin/movies/movie.h"
#include "standin/movies/sample_shapes.h"

namespace kv::standin {
namespace {

constexpr FourCC kSignature = "kvmv"_4cc;

// Packer and Unpacker have the same operations, so that one list of fields serves both directions.
class Packer {
 public:
  template <Scalar... T>
  void operator()(const T&... values) {
    (out.big<T>(values), ...);
  }

  template <class Characters>
  void bytes(const Characters& value) {
    (*this)(static_cast<uint32_t>(value.size()));
    out.bytes({reinterpret_cast<const uint8_t*>(value.data()), value.size()});
  }

  template <class Element, class Transfer>
  void list(std::vector<Element>& elements, Transfer transfer) {
    (*this)(static_cast<uint32_t>(elements.size()));
    for (Element& element : elements) transfer(element);
  }

  ByteBuilder out;
};

class Unpacker {
 public:
  template <Scalar... T>
  void operator()(T&... values) {
    ((values = static_cast<T>(in.big<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>())), ...);
  }

  template <class Characters>
  void bytes(Characters& value) {
    const ByteSpan stored = in.bytes(in.big<uint32_t>());
    value.assign(stored.begin(), stored.end());
  }

  template <class Element, class Transfer>
  void list(std::vector<Element>& elements, Transfer transfer) {
    for (uint32_t left = in.big<uint32_t>(); left > 0 && in.ok(); --left) transfer(elements.emplace_back());
  }

  ByteReader in;
};

// What a track holds in structures that keep an invariant, as it is stored: the edits as a plain list, and
// the samples as their table codes them.
struct TrackLists {
  std::vector<Edit> edits;
  SampleTable::Coded samples;
  std::string storeName;
};

template <class Archive>
void TransferMatrix(Archive& archive, MatrixRecord& matrix) {
  for (auto& row : matrix.m) archive(row[0], row[1], row[2]);
}

template <class Archive>
void TransferMovie(Archive& archive, MovieRecord& movie, uint32_t& trackCount) {
  archive.list(movie.userData.items, [&](auto& item) {
    archive(item.first);
    archive.bytes(item.second);
  });
  archive(movie.timeScale, movie.time, movie.volume, trackCount);
  TransferMatrix(archive, movie.matrix);
}

// A media type of 0 stands for a track without media.
template <class Archive>
void TransferTrack(Archive& archive, TrackRecord& track, MediaRecord& media, TrackLists& lists) {
  archive(track.id, track.enabled, track.width, track.height, track.volume, track.layer);
  TransferMatrix(archive, track.matrix);
  archive.list(lists.edits, [&](Edit& edit) { archive(edit.duration, edit.mediaTime, edit.rate); });
  archive(media.type, media.timeScale, media.language, media.balance);
  archive.bytes(lists.storeName);
  archive.list(media.descriptions, [&](Bytes& description) { archive.bytes(description); });
  archive.list(lists.samples.steps, [&](SampleStep& step) {
    archive(step.size, step.count, step.duration, step.flags, step.descriptionIndex, step.gap);
  });
  archive.bytes(lists.samples.runs);
  archive.list(track.references, [&](auto& reference) { archive(reference.first, reference.second); });
}

Status PutIntoHandle(Movie movie, Handle handle) {
  if (!movie) return Status::BadParameter;
  Packer packer;
  packer(kSignature);
  auto trackCount = static_cast<uint32_t>(movie->tracks.size());
  TransferMovie(packer, *movie, trackCount);
  for (const auto& track : movie->tracks) {
    MediaRecord none;
    MediaRecord& media = track->media ? *track->media : none;
    TrackLists lists{{track->edits.edits().begin(), track->edits.edits().end()},
                     media.samples.coded(),
                     media.store ? media.store->name() : std::string()};
    TransferTrack(packer, *track, media, lists);
  }
  return SetHandleContents(handle, packer.out.written());
}

// A handle's table is checked as a file's is: each run names a description of the media, and its bytes can
// hold its samples.
Status CheckSamples(const MediaRecord& media) {
  KV_TRY_ASSIGN(const std::vector<PacketShape> shapes, PacketShapesOf(media));
  for (const SampleRun& run : media.samples.runs()) {
    if (CheckRunShape(run, shapes) != Status::Ok) return Status::NotAMovie;
  }
  return Status::Ok;
}

Status UnpackTrack(Unpacker& unpacker, TrackRecord& track) {
  auto media = std::make_unique<MediaRecord>();
  TrackLists lists;
  TransferTrack(unpacker, track, *media, lists);
  if (!unpacker.in.ok() || !track.hasBelievableHeader()) return Status::NotAMovie;

  for (const Edit& edit : lists.edits) {
    if (!track.edits.appendFromOutside(edit)) return Status::NotAMovie;
  }
  if (media->type == 0) return Status::Ok;
  KV_TRY_ASSIGN(media->samples, SampleTable::FromCoded(std::move(lists.samples), INT32_MAX));
  KV_TRY(CheckSamples(*media));
  media->store = MediaStore::Named(lists.storeName);
  if (!media->store || media->timeScale <= 0) return Status::NotAMovie;
  KV_TRY(OpenMediaHandler(*media));
  track.media = std::move(media);
  return Status::Ok;
}

Status NewFromHandle(Movie* result, Handle handle, uint32_t) {
  *result = nullptr;
  Unpacker unpacker{ByteReader(BytesOf(handle))};
  if (unpacker.in.big<FourCC>() != kSignature) return Status::NotAMovie;

  KV_TRY_ASSIGN(OwnedMovie owned, NewMovie());
  MovieRecord& movie = *owned.get();
  uint32_t trackCount = 0;
  TransferMovie(unpacker, movie, trackCount);
  if (!unpacker.in.ok() || movie.timeScale <= 0) return Status::NotAMovie;
  while (movie.tracks.size() < trackCount) {
    TrackRecord& track = movie.addTrack();
    KV_TRY(UnpackTrack(unpacker, track));
    movie.lastTrackId = std::max(movie.lastTrackId, track.id);
  }
  *result = owned.release();
  return Status::Ok;
}

const Services kServices{
    Serve(HostPutMovieIntoHandle, PutIntoHandle),
    Serve(HostNewMovieFromHandle, NewFromHandle),
};

}  // namespace
}  // namespace kv::standin
