/*
 * Serialises a movie record into one 'moov' atom, the counterpart of what ReadMovieAtom parses.
 * Each helper appends its atom to a shared ByteBuilder, and nesting follows the callbacks, so the
 * order of calls is the order of bytes in the file. Times go out in the 32-bit version 0 layout,
 * through SaturateToInt32.
 */
#include "standin/movie_files/movie_atom.h"

namespace kv::standin {
namespace {

constexpr uint32_t kTrackInMovie = 0x2;
constexpr uint32_t kSelfContained = 0x1;
constexpr size_t kDatesSize = 8;  // left 0, so that equal movies give equal files

void WriteMatrix(ByteBuilder& out, const MatrixRecord& matrix) {
  for (const auto& row : matrix.m) out.big<Fixed>(row[0]).big<Fixed>(row[1]).big<Fixed>(row[2]);
}

void WriteMovieHeader(ByteBuilder& out, const MovieRecord& movie) {
  WriteFullAtom(out, "mvhd"_4cc, 0, [&] {
    out.fill(kDatesSize).big<int32_t>(movie.timeScale).big<int32_t>(SaturateToInt32(movie.duration()));
    out.big<Fixed>(kFixedOne).big<int16_t>(movie.volume).fill(10);
    WriteMatrix(out, movie.matrix);
    out.fill(24).big<int32_t>(movie.lastTrackId + 1);
  });
}

void WriteTrackHeader(ByteBuilder& out, const TrackRecord& track) {
  // Bit 0 of the flags is the enabled state, so an enabled track gets 3 and a disabled one 2.
  WriteFullAtom(out, "tkhd"_4cc, kTrackInMovie | track.enabled, [&] {
    out.fill(kDatesSize)
        .big<int32_t>(track.id)
        .fill(4)
        .big<int32_t>(SaturateToInt32(track.edits.duration()))
        .fill(8);
    out.big<int16_t>(track.layer).fill(2).big<int16_t>(track.volume).fill(2);
    WriteMatrix(out, track.matrix);
    out.big<Fixed>(track.width).big<Fixed>(track.height);
  });
}

// Written even for an empty list: the reader takes a missing 'elst' to mean that the whole media
// plays once, which would fill a track that has no edits.
void WriteEdits(ByteBuilder& out, std::span<const PlacedEdit> edits) {
  WriteFlatAtom(out, "edts"_4cc, [&] {
    WriteFullAtom(out, "elst"_4cc, 0, [&] {
      out.big<uint32_t>(static_cast<uint32_t>(edits.size()));
      for (const Edit& edit : edits) {
        out.big<int32_t>(SaturateToInt32(edit.duration))
            .big<int32_t>(SaturateToInt32(edit.mediaTime))
            .big<Fixed>(edit.rate);
      }
    });
  });
}

void WriteMediaInformation(ByteBuilder& out, const MediaRecord& media, ByteSpan sampleTable) {
  if (media.type == kVideoMedia) {
    WriteFullAtom(out, "vmhd"_4cc, 1, [&] { out.fill(8); });
  } else if (media.type == kSoundMedia) {
    // The file holds balance as 8.8 fixed point, twice the record's scale: 128 is stored as 256,
    // and ReadMedia halves it again.
    WriteFullAtom(out, "smhd"_4cc, 0,
                  [&] { out.big<int16_t>(static_cast<int16_t>(media.balance * 2)).fill(2); });
  } else {
    WriteFullAtom(out, "nmhd"_4cc, 0, [] {});
  }
  WriteFlatAtom(out, "dinf"_4cc, [&] {
    WriteFullAtom(out, "dref"_4cc, 0, [&] {
      out.big<uint32_t>(1);
      // The flag says that the samples lie in the same file as this atom, so no location follows.
      WriteFullAtom(out, "url "_4cc, kSelfContained, [] {});
    });
  });
  WriteFlatAtom(out, "stbl"_4cc, [&] { out.bytes(sampleTable); });
}

void WriteMedia(ByteBuilder& out, const MediaRecord& media, ByteSpan sampleTable) {
  WriteFlatAtom(out, "mdia"_4cc, [&] {
    WriteFullAtom(out, "mdhd"_4cc, 0, [&] {
      out.fill(kDatesSize)
          .big<int32_t>(media.timeScale)
          .big<int32_t>(SaturateToInt32(media.samples.duration()));
      out.big<int16_t>(media.language).fill(2);
    });
    WriteFullAtom(out, "hdlr"_4cc, 0, [&] { out.fill(4).big<FourCC>(media.type).fill(12).byte(0); });
    WriteFlatAtom(out, "minf"_4cc, [&] { WriteMediaInformation(out, media, sampleTable); });
  });
}

}  // namespace

// HeadOfNewFile measures one result, places the chunks and then calls again, so the size may
// depend on `wideOffsets` but not on the offsets' values. The plan needs an entry for each track
// with media, or `at` throws.
Result<Bytes> StoredMovieAtom(const MovieRecord& movie, const ChunkPlan& plan, bool wideOffsets) {
  ByteBuilder out;
  WriteMovieHeader(out, movie);
  for (const auto& track : movie.tracks) {
    if (!track->media) continue;
    // Made before 'trak' is begun, since a failure has to return from this function and not from
    // the callback.
    KV_TRY_ASSIGN(const Bytes sampleTable,
                  StoredSampleTable(*track->media, plan.at(track->media.get()), wideOffsets));
    WriteFlatAtom(out, "trak"_4cc, [&] {
      WriteTrackHeader(out, *track);
      WriteEdits(out, track->edits.edits());
      WriteMedia(out, *track->media, sampleTable);
    });
  }
  if (!movie.userData.items.empty()) {
    WriteFlatAtom(out, "udta"_4cc, [&] {
      for (const auto& item : movie.userData.items)
        WriteFlatAtom(out, item.first, [&] { out.bytes(item.second); });
    });
  }

  ByteBuilder atom;
  WriteFlatAtom(atom, "moov"_4cc, [&] { atom.bytes(out.written()); });
  return atom.take();
}

}  // namespace kv::standin
