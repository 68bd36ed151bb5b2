#include <algorithm>

#include "base/byte_reader.h"
#include "standin/movie_files/movie_atom.h"

namespace kv::standin {
namespace {

// Empty when an atom on the way is missing.
ByteSpan AtomAt(ByteSpan list, std::initializer_list<FourCC> path) {
  for (const FourCC type : path) list = FindFlatAtom(list, type).value_or(ByteSpan());
  return list;
}

// In version 1 of these atoms, times have 64 bits.
class FullAtomReader : public ByteReader {
 public:
  explicit FullAtomReader(ByteSpan payload) : ByteReader(payload), head_(big<uint32_t>()) {}

  uint32_t flags() const { return head_ & 0xFFFFFF; }
  int64_t time() { return head_ >> 24 == 1 ? big<int64_t>() : big<int32_t>(); }

  void skipDates() {
    time();
    time();
  }

  MatrixRecord matrix() {
    MatrixRecord matrix;
    for (auto& row : matrix.m) {
      for (Fixed& value : row) value = big<Fixed>();
    }
    return matrix;
  }

 private:
  uint32_t head_;
};

Status ReadMovieHeader(FullAtomReader in, MovieRecord& movie) {
  in.skipDates();
  movie.timeScale = in.big<int32_t>();
  in.time();
  in.skip(sizeof(Fixed));
  movie.volume = in.big<int16_t>();
  in.skip(10);
  movie.matrix = in.matrix();
  return in.ok() && movie.timeScale > 0 ? Status::Ok : Status::NotAMovie;
}

Status ReadTrackHeader(FullAtomReader in, TrackRecord& track) {
  track.enabled = in.flags() & 1;
  in.skipDates();
  track.id = in.big<int32_t>();
  in.skip(4);
  in.time();
  in.skip(8);
  track.layer = in.big<int16_t>();
  in.skip(2);
  track.volume = in.big<int16_t>();
  in.skip(2);
  track.matrix = in.matrix();
  track.width = in.big<Fixed>();
  track.height = in.big<Fixed>();
  return in.ok() && track.hasBelievableHeader() ? Status::Ok : Status::NotAMovie;
}

// An edit of rate 0 is a dwell. One that the list cut short, or that no movie can play, refuses the file for
// its edits, not as something other than a movie.
Status ReadEdits(FullAtomReader in, EditList& edits) {
  for (uint32_t left = in.big<uint32_t>(); left > 0; --left) {
    const Edit edit{in.time(), in.time(), in.big<Fixed>()};
    if (!in.ok() || !edits.appendFromOutside(edit)) return Status::BadEditList;
  }
  return Status::Ok;
}

Status ReadMedia(ByteSpan atom, MediaRecord& media) {
  FullAtomReader header(AtomAt(atom, {"mdhd"_4cc}));
  header.skipDates();
  media.timeScale = header.big<int32_t>();
  header.time();
  media.language = header.big<int16_t>();

  FullAtomReader handler(AtomAt(atom, {"hdlr"_4cc}));
  handler.skip(4);
  media.type = handler.big<FourCC>();
  if (!header.ok() || media.timeScale <= 0 || media.type == 0) return Status::NotAMovie;

  const int balance = FullAtomReader(AtomAt(atom, {"minf"_4cc, "smhd"_4cc})).big<int16_t>() / 2;
  media.balance = static_cast<int16_t>(std::clamp(balance, -128, 128));
  KV_TRY(ReadSampleTable(AtomAt(atom, {"minf"_4cc, "stbl"_4cc}), media));
  return OpenMediaHandler(media);
}

// Each kind of reference lists the ids of the tracks that it names, such as a movie's chapters. Id 0 names
// none, and an id of no track of the movie is only found wanting when the reference is followed.
void ReadTrackReferences(ByteSpan atom, TrackRecord& track) {
  AtomWalker kinds(atom);
  while (const auto kind = kinds.next()) {
    for (ByteReader ids(kind->payload); ids.remaining() >= sizeof(int32_t);) {
      if (const auto id = ids.big<int32_t>(); id > 0) track.references.emplace_back(kind->type, id);
    }
  }
}

Status ReadTrack(ByteSpan atom, TrackRecord& track) {
  KV_TRY(ReadTrackHeader(FullAtomReader(AtomAt(atom, {"tkhd"_4cc})), track));
  KV_TRY(ReadMedia(AtomAt(atom, {"mdia"_4cc}), *track.media));
  ReadTrackReferences(AtomAt(atom, {"tref"_4cc}), track);
  const ByteSpan edits = AtomAt(atom, {"edts"_4cc, "elst"_4cc});
  if (!edits.empty()) return ReadEdits(FullAtomReader(edits), track.edits);

  // Without edits, the media plays once from its start.
  const auto duration = static_cast<TimeValue>(track.media->samples.duration());
  return duration == 0 ? Status::Ok : HostInsertMediaIntoTrack(&track, 0, 0, duration, kFixedOne);
}

}  // namespace

Status ReadMovieAtom(ByteSpan payload, const std::shared_ptr<MediaStore>& store, MovieRecord& movie) {
  KV_TRY(ReadMovieHeader(FullAtomReader(AtomAt(payload, {"mvhd"_4cc})), movie));
  AtomWalker atoms(payload);
  while (const auto atom = atoms.next()) {
    if (atom->type != "trak"_4cc) continue;
    TrackRecord& track = movie.addTrack();
    track.media = std::make_unique<MediaRecord>();
    track.media->store = store;
    KV_TRY(ReadTrack(atom->payload, track));
    movie.lastTrackId = std::max(movie.lastTrackId, track.id);
  }

  AtomWalker items(AtomAt(payload, {"udta"_4cc}));
  while (const auto item = items.next()) {
    movie.userData.items.emplace_back(item->type, Bytes(item->payload.begin(), item->payload.end()));
  }
  return Status::Ok;
}

}  // namespace kv::standin
