// The top level of a movie file: its type, its samples and its movie atom.
#include "host/movie_files.h"

#include <algorithm>
#include <functional>

#include "base/byte_reader.h"
#include "standin/core/services.h"
#include "standin/files/aliases.h"
#include "standin/movie_files/movie_atom.h"

namespace kv::standin {
namespace {

constexpr FourCC kMediaDataAtom = "mdat"_4cc;
constexpr size_t kFileTypeSize = 32;
constexpr size_t kWideHeadSize = 16;
constexpr size_t kCopyBufferSize = 0x40000;

using ReadBytes = std::function<Status(uint64_t offset, MutableByteSpan)>;

struct TopAtom {
  uint64_t start = 0;
  uint64_t payload = 0;
  uint64_t end = 0;
};

// The first atom of the type. One whose size is 0 runs to the end of the file.
Result<TopAtom> FindTopAtom(const ReadBytes& read, uint64_t fileSize, FourCC type) {
  for (uint64_t start = 0; fileSize - start >= kAtomHeadSize;) {
    uint8_t bytes[kWideHeadSize];
    const MutableByteSpan available(bytes,
                                    static_cast<size_t>(std::min<uint64_t>(sizeof bytes, fileSize - start)));
    KV_TRY(read(start, available));
    ByteReader head(available);
    uint64_t size = head.big<uint32_t>();
    const auto found = head.big<FourCC>();
    size = size == 0 ? fileSize - start : size == 1 ? head.big<uint64_t>() : size;
    if (size < head.position() || size > fileSize - start) break;
    if (found == type) return TopAtom{start, start + head.position(), start + size};
    start += size;
  }
  return Status::NotAMovie;
}

// Padded to the room that an exporter leaves for it.
Bytes FileTypeAtom() {
  ByteBuilder out;
  WriteFlatAtom(out, "ftyp"_4cc,
                [&] { out.big<FourCC>("isom"_4cc).big<uint32_t>(0).big<FourCC>("isom"_4cc); });
  WriteFlatAtom(out, "free"_4cc, [&] { out.fill(kFileTypeSize - out.size()); });
  return out.take();
}

// Always 16 bytes: a head with a 64-bit size or, where 32 bits will do, a placeholder and a plain head.
Bytes MediaDataHead(uint64_t payloadSize) {
  ByteBuilder out;
  if (payloadSize + kAtomHeadSize > UINT32_MAX) {
    out.big<uint32_t>(1).big<FourCC>(kMediaDataAtom).big<uint64_t>(payloadSize + kWideHeadSize);
  } else {
    WriteFlatAtom(out, "wide"_4cc, [] {});
    out.big<uint32_t>(static_cast<uint32_t>(payloadSize + kAtomHeadSize)).big<FourCC>(kMediaDataAtom);
  }
  return out.take();
}

// Where a movie's chunks go in a file, and which of them have yet to be copied there.
class ChunkLayout {
 public:
  // Chunks of the store named `file` stay where they are. The others are interleaved by time.
  ChunkLayout(const MovieRecord& movie, const std::string& file) {
    for (const auto& track : movie.tracks) {
      if (!track->media) continue;
      std::vector<Chunk>& chunks = plan_[track->media.get()] = ChunksOf(*track->media);
      if (track->media->store->name() == file) continue;
      for (Chunk& chunk : chunks) {
        moves_.push_back({track->media.get(), &chunk});
        bytesToCopy_ += chunk.size;
      }
    }
    std::ranges::stable_sort(moves_, {}, [](const Move& move) {
      return static_cast<double>(move.chunk->time) / move.media->timeScale;
    });
  }

  const ChunkPlan& plan() const { return plan_; }

  // Before the tables that list the samples are made: a table may come from outside, and its counts are
  // believed only as far as its stores hold the bytes that they name.
  Status checkStored() const {
    for (const auto& [media, chunks] : plan_) {
      if (chunks.empty()) continue;
      KV_TRY_ASSIGN(const uint64_t stored, media->store->size());
      for (const Chunk& chunk : chunks) {
        if (chunk.sourceOffset > stored || chunk.size > stored - chunk.sourceOffset) return Status::IoError;
      }
    }
    return Status::Ok;
  }
  uint64_t bytesToCopy() const { return bytesToCopy_; }

  void placeAt(uint64_t offset) {
    for (const Move& move : moves_) move.chunk->offset = std::exchange(offset, offset + move.chunk->size);
  }

  // `report` is told how many bytes are done.
  Status copyTo(ComponentInstance handler, const std::function<Status(uint64_t)>& report) const {
    Bytes buffer;
    uint64_t copied = 0;
    for (const auto& [media, chunk] : moves_) {
      for (uint64_t done = 0; done < chunk->size; done += buffer.size()) {
        buffer.resize(static_cast<size_t>(std::min<uint64_t>(chunk->size - done, kCopyBufferSize)));
        KV_TRY(media->store->read(chunk->sourceOffset + done, buffer));
        KV_TRY(WriteDataAtOffset(handler, chunk->offset + done, buffer));
      }
      KV_TRY(report(copied += chunk->size));
    }
    return Status::Ok;
  }

 private:
  struct Move {
    const MediaRecord* media;
    Chunk* chunk;
  };

  ChunkPlan plan_;
  std::vector<Move> moves_;
  uint64_t bytesToCopy_ = 0;
};

Status AddToStorage(Movie movie, ComponentInstance handler) {
  if (!movie) return Status::BadParameter;
  OwnedHandle dataRef;
  KV_TRY(DataHandlerGetDataRef(handler, dataRef.out()));
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(dataRef));
  KV_TRY_ASSIGN(const uint64_t fileSize, DataFileSize(handler));
  const ReadBytes read = std::bind_front(ReadDataAtOffset, handler);
  KV_TRY_ASSIGN(const TopAtom samples, FindTopAtom(read, fileSize, kMediaDataAtom));
  KV_TRY_ASSIGN(const TopAtom placeholder, FindTopAtom(read, fileSize, "wide"_4cc));
  if (samples.end != fileSize || placeholder.start + kWideHeadSize != samples.payload)
    return Status::NotAMovie;

  ChunkLayout layout(*movie, path);
  KV_TRY(layout.checkStored());
  layout.placeAt(fileSize);
  KV_TRY(layout.copyTo(handler, [](uint64_t) { return Status::Ok; }));
  const uint64_t end = fileSize + layout.bytesToCopy();
  KV_TRY_ASSIGN(const Bytes movieAtom, StoredMovieAtom(*movie, layout.plan(), end > UINT32_MAX));
  KV_TRY(WriteDataAtOffset(handler, end, movieAtom));
  KV_TRY(WriteDataAtOffset(handler, placeholder.start, MediaDataHead(end - samples.payload)));

  const Result<TopAtom> room = FindTopAtom(read, placeholder.start, "free"_4cc);
  return room && room->start == 0 && room->end == kFileTypeSize
             ? WriteDataAtOffset(handler, 0, FileTypeAtom())
             : Status::Ok;
}

// A movie in fragments ('moof') keeps the samples after its first ones, or all of them, there, which are not
// read; its tracks would end early with nothing said. A fragment is enough to tell, whether or not the movie
// atom says that it extends itself ('mvex').
bool HasFragments(const ReadBytes& read, uint64_t fileSize) {
  return static_cast<bool>(FindTopAtom(read, fileSize, "moof"_4cc));
}

Status NewFromDataRef(Movie* made, uint32_t, Handle dataRef, FourCC type) {
  *made = nullptr;
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(dataRef, type));
  const std::shared_ptr<MediaStore> store = MediaStore::ForFile(path);
  KV_TRY_ASSIGN(const uint64_t fileSize, store->size());
  const ReadBytes read = std::bind_front(&MediaStore::read, store);
  KV_TRY_ASSIGN(const TopAtom atom, FindTopAtom(read, fileSize, "moov"_4cc));
  if (atom.end - atom.payload > INT32_MAX) return Status::NotAMovie;
  Bytes payload(static_cast<size_t>(atom.end - atom.payload));
  KV_TRY(store->read(atom.payload, payload));
  if (HasFragments(read, fileSize)) return Status::Unsupported;

  KV_TRY_ASSIGN(OwnedMovie movie, NewMovie());
  KV_TRY(ReadMovieAtom(payload, store, *movie.get()));
  movie.get()->path = path;
  *made = movie.release();
  return Status::Ok;
}

// Everything up to the first sample. The movie atom always comes first, and is never compressed.
Result<Bytes> HeadOfNewFile(const MovieRecord& movie, ChunkLayout& layout) {
  const auto headSize = [](const Bytes& movieAtom) {
    return kFileTypeSize + movieAtom.size() + kWideHeadSize;
  };
  KV_TRY_ASSIGN(Bytes movieAtom, StoredMovieAtom(movie, layout.plan(), false));
  const bool wideOffsets = headSize(movieAtom) + layout.bytesToCopy() > UINT32_MAX;
  if (wideOffsets) {
    KV_TRY_ASSIGN(movieAtom, StoredMovieAtom(movie, layout.plan(), true));
  }
  layout.placeAt(headSize(movieAtom));
  KV_TRY_ASSIGN(movieAtom, StoredMovieAtom(movie, layout.plan(), wideOffsets));
  return ByteBuilder()
      .bytes(FileTypeAtom())
      .bytes(movieAtom)
      .bytes(MediaDataHead(layout.bytesToCopy()))
      .take();
}

Status WriteNewFile(MovieRecord& movie, Handle dataRef, FourCC type, FourCC creator) {
  KV_TRY_ASSIGN(const std::string path, PathOfDataRef(dataRef, type));
  for (const auto& track : movie.tracks) {
    if (track->media && track->media->store->name() == path) return Status::OutputInUse;
  }
  ChunkLayout layout(movie, path);
  KV_TRY(layout.checkStored());
  KV_TRY_ASSIGN(const Bytes head, HeadOfNewFile(movie, layout));

  const auto report = [&](ProgressPhase phase, Fixed fraction) -> Status {
    if (!movie.progressProc) return Status::Ok;
    return movie.progressProc(&movie, phase, ProgressOperation::Rewrite, fraction, movie.progressRefcon);
  };
  Ignore(report(ProgressPhase::Open, 0));
  const ScopeExit close([&] { Ignore(report(ProgressPhase::Close, kFixedOne)); });

  KV_TRY_ASSIGN(const OwnedComponent handler, OpenDataHandler(dataRef, type, kDataHandlerWrites));
  KV_TRY(DataHandlerCreateFile(handler, creator, 0));
  KV_TRY(DataHandlerOpenForWrite(handler));
  KV_TRY(WriteDataAtOffset(handler, 0, head));
  KV_TRY(layout.copyTo(handler, [&](uint64_t copied) {
    return report(ProgressPhase::Update,
                  FixedFromDouble(static_cast<double>(copied) / static_cast<double>(layout.bytesToCopy())));
  }));
  return DataHandlerCloseForWrite(handler);
}

Movie WriteToDataRef(Movie movie, uint32_t, Handle dataRef, FourCC type, FourCC creator) {
  Movie written = nullptr;
  SetLastMovieError(Guarded([&] {
    if (!movie) return Status::BadParameter;
    KV_TRY(WriteNewFile(*movie, dataRef, type, creator));
    return NewFromDataRef(&written, 0, dataRef, type);
  }));
  return written;
}

void SetProgressProc(Movie movie, MovieProgressProc proc, RefCon refcon) {
  if (!movie) return;
  movie->progressProc = proc;
  movie->progressRefcon = refcon;
}

template <class Record>
void SetOptionFlags(Record* record, uint32_t flags, uint32_t mask) {
  if (record) record->optionFlags = (record->optionFlags & ~mask) | (flags & mask);
}

Status SetChunkSize(Media media, uint32_t bytes) {
  if (!media) return Status::BadParameter;
  media->chunkSize = bytes;
  return Status::Ok;
}

const Services kServices{
    Serve(HostAddMovieToStorage, AddToStorage),
    Serve(HostNewMovieFromDataRef, NewFromDataRef),
    Serve(HostWriteMovieToDataRef, WriteToDataRef),
    Serve(HostSetMovieProgressProc, SetProgressProc),
    Serve(HostSetMovieOptionFlags, SetOptionFlags<MovieRecord>),
    Serve(HostSetMediaOptionFlags, SetOptionFlags<MediaRecord>),
    Serve(HostGetMediaOptionFlags, [](Media media) { return media ? media->optionFlags : 0; }),
    Serve(HostSetMediaChunkSize, SetChunkSize),
};

}  // namespace
}  // namespace kv::standin
