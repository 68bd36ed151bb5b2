#include "standin/movie_files/sample_atoms.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/byte_reader.h"
#include "standin/movie_files/sample_entries.h"
#include "standin/movies/sample_shapes.h"

namespace kv::standin {
namespace {

// Compressed sound counts its samples in frames, which have no size of their own. The table then has this
// sample size, and the size of a chunk follows from the description's packets.
constexpr uint32_t kSizedByPackets = 1;

// 0 when each sample's size has to be listed. Samples of a byte each read back alike as sized by their
// packets, since a run that the packets size is checked to hold just their bytes, and any other sample takes
// a byte.
uint32_t CommonSampleSize(const SampleTable& samples, std::span<const PacketShape> shapes) {
  const auto runs = samples.runs();
  const auto all = [&](auto holds) { return std::ranges::all_of(runs, holds); };
  const uint32_t first = runs.empty() ? 0 : runs.begin()->size / runs.begin()->count;
  if (first >= kSizedByPackets &&
      all([&](const SampleRun& run) { return run.size == uint64_t{first} * run.count; }))
    return first;
  const bool inPackets = all([&](const SampleRun& run) {
    const PacketShape& shape = shapes[run.descriptionIndex - 1];
    return run.duration == 1 && run.count % shape.frames == 0 && run.size == shape.bytesFor(run.count);
  });
  return inPackets ? kSizedByPackets : 0;
}

// An atom that holds a count of rows, and then rows of 32-bit numbers.
template <size_t Columns>
using Rows = std::vector<std::array<uint32_t, Columns>>;

template <size_t Columns>
void WriteRows(ByteBuilder& out, FourCC type, const Rows<Columns>& rows) {
  WriteFullAtom(out, type, 0, [&] {
    out.big<uint32_t>(static_cast<uint32_t>(rows.size()));
    for (const auto& row : rows) {
      for (const uint32_t number : row) out.big<uint32_t>(number);
    }
  });
}

// `skip` counts the bytes in front of the count.
template <size_t Columns>
Result<Rows<Columns>> ReadRows(ByteSpan table, FourCC type, size_t skip = 4) {
  ByteReader in(FindFlatAtom(table, type).value_or(ByteSpan()));
  in.skip(skip);
  const auto count = in.big<uint32_t>();
  if (!in.ok() || count > in.remaining() / (Columns * 4)) return Status::NotAMovie;
  Rows<Columns> rows(count);
  for (auto& row : rows) {
    for (uint32_t& number : row) number = in.big<uint32_t>();
  }
  return rows;
}

void WriteDurations(ByteBuilder& out, const SampleTable& samples) {
  Rows<2> rows;
  for (const SampleRun& run : samples.runs()) {
    if (rows.empty() || rows.back()[1] != run.duration) rows.push_back({0, run.duration});
    rows.back()[0] += run.count;
  }
  WriteRows(out, "stts"_4cc, rows);
}

// Without this atom, every sample is a key sample.
void WriteKeySamples(ByteBuilder& out, const SampleTable& samples) {
  const auto runs = samples.runs();
  if (std::ranges::none_of(runs, [](const SampleRun& run) { return run.flags & kSampleNotKey; })) return;
  Rows<1> numbers;
  uint32_t before = 0;
  for (const SampleRun& run : runs) {
    for (uint32_t i = 1; !(run.flags & kSampleNotKey) && i <= run.count; ++i) numbers.push_back({before + i});
    before += run.count;
  }
  WriteRows(out, "stss"_4cc, numbers);
}

void WriteSizes(ByteBuilder& out, const SampleTable& samples, uint32_t commonSize) {
  WriteFullAtom(out, "stsz"_4cc, 0, [&] {
    out.big<uint32_t>(commonSize).big<uint32_t>(static_cast<uint32_t>(samples.sampleCount()));
    if (commonSize != 0) return;
    for (const SampleRun& run : samples.runs()) {
      for (uint32_t i = 0; i < run.count; ++i)
        out.big<uint32_t>(static_cast<uint32_t>(run.bytesBefore(i + 1) - run.bytesBefore(i)));
    }
  });
}

void WriteChunks(ByteBuilder& out, std::span<const Chunk> chunks, bool wideOffsets) {
  Rows<3> shapes;
  Rows<1> narrow;
  Rows<2> wide;
  for (const Chunk& chunk : chunks) {
    narrow.push_back({static_cast<uint32_t>(chunk.offset)});
    wide.push_back({static_cast<uint32_t>(chunk.offset >> 32), static_cast<uint32_t>(chunk.offset)});
    const auto description = static_cast<uint32_t>(chunk.descriptionIndex);
    if (shapes.empty() || shapes.back()[1] != chunk.sampleCount || shapes.back()[2] != description) {
      shapes.push_back({static_cast<uint32_t>(narrow.size()), chunk.sampleCount, description});
    }
  }
  WriteRows(out, "stsc"_4cc, shapes);
  wideOffsets ? WriteRows(out, "co64"_4cc, wide) : WriteRows(out, "stco"_4cc, narrow);
}

Status ReadDescriptions(ByteSpan table, MediaRecord& media) {
  ByteReader in(FindFlatAtom(table, "stsd"_4cc).value_or(ByteSpan()));
  in.skip(8);
  AtomWalker entries(in.rest());
  while (const auto entry = entries.next()) {
    const ByteSpan whole(entry->payload.data() - kAtomHeadSize, entry->payload.size() + kAtomHeadSize);
    KV_TRY_ASSIGN(media.descriptions.emplace_back(), DescriptionOfEntry(media.type, whole));
  }
  return in.ok() ? Status::Ok : Status::NotAMovie;
}

// A column of big-endian numbers of 4 or 8 bytes, read where the table holds them: a long movie has many
// chunks, and a table may list the size of every sample.
class NumberColumn {
 public:
  // The column of the first of these atoms that is there; `skip` counts the bytes in front of the count.
  static Result<NumberColumn> Of(ByteSpan table, std::initializer_list<std::pair<FourCC, size_t>> types,
                                 size_t skip = 4) {
    for (const auto& [type, width] : types) {
      ByteReader in(FindFlatAtom(table, type).value_or(ByteSpan()));
      in.skip(skip);
      const auto count = in.big<uint32_t>();
      if (in.ok() && count <= in.remaining() / width)
        return NumberColumn(in.rest().first(count * width), width);
    }
    return Status::NotAMovie;
  }

  NumberColumn() = default;

  size_t size() const { return rows_.size() / width_; }
  uint64_t operator[](size_t row) const {
    const ByteSpan number = rows_.subspan(row * width_, width_);
    return width_ == 8 ? LoadBig<uint64_t>(number.data()) : LoadBig<uint32_t>(number.data());
  }

 private:
  NumberColumn(ByteSpan rows, size_t width) : rows_(rows), width_(width) {}

  ByteSpan rows_;
  size_t width_ = 4;
};

Result<NumberColumn> ChunkOffsetsOf(ByteSpan table) {
  return NumberColumn::Of(table, {{"co64"_4cc, 8}, {"stco"_4cc, 4}});
}

// Walks the tables of durations, sizes and key samples side by side. Like samples stay together in one run,
// those of one listed size too, so that no count in a file can ask for more memory than the file's own tables
// take, nor more time than their rows.
class SampleCursor {
 public:
  Status open(ByteSpan table, const MediaRecord& media) {
    KV_TRY_ASSIGN(shapes_, PacketShapesOf(media));
    KV_TRY_ASSIGN(durations_, ReadRows<2>(table, "stts"_4cc));
    if (FindFlatAtom(table, "stss"_4cc)) {
      KV_TRY_ASSIGN(keys_, ReadRows<1>(table, "stss"_4cc));
    }
    ByteReader head(FindFlatAtom(table, "stsz"_4cc).value_or(ByteSpan()));
    head.skip(4);
    commonSize_ = head.big<uint32_t>();
    if (commonSize_ == 0) {
      KV_TRY_ASSIGN(sizes_, NumberColumn::Of(table, {{"stsz"_4cc, 4}}, 8));
    }
    return Status::Ok;
  }

  // The next samples, `limit` at most. The offset is left to the caller.
  Result<SampleRun> next(uint32_t limit, uint32_t descriptionIndex) {
    while (durationRow_ < durations_.size() && durations_[durationRow_][0] == 0) ++durationRow_;
    if (durationRow_ == durations_.size() || (commonSize_ == 0 && taken_ >= sizes_.size()))
      return Status::NotAMovie;
    if (descriptionIndex < 1 || descriptionIndex > shapes_.size()) return Status::BadDescriptionIndex;

    auto& [left, duration] = durations_[durationRow_];
    SampleRun run{.count = std::min(limit, left),
                  .duration = duration,
                  .descriptionIndex = static_cast<int32_t>(descriptionIndex)};
    if (keys_) endAtKeySample(run);
    if (commonSize_ == 0) run.count = listedAlike(run.count);
    const uint64_t size = commonSize_ == 0 ? sizes_[taken_] * run.count
                          : commonSize_ == kSizedByPackets && duration == 1
                              ? shapes_[descriptionIndex - 1].bytesFor(run.count)
                              : uint64_t{commonSize_} * run.count;
    if (size > UINT32_MAX || taken_ + uint64_t{run.count} > INT32_MAX) return Status::NotAMovie;
    run.size = static_cast<uint32_t>(size);
    KV_TRY(CheckRunShape(run, shapes_));
    left -= run.count;
    taken_ += run.count;
    return run;
  }

 private:
  void endAtKeySample(SampleRun& run) {
    while (keyRow_ < keys_->size() && (*keys_)[keyRow_][0] <= taken_) ++keyRow_;
    const uint32_t beforeKey = keyRow_ < keys_->size() ? (*keys_)[keyRow_][0] - 1 - taken_ : UINT32_MAX;
    run.count = beforeKey == 0 ? 1 : std::min(run.count, beforeKey);
    run.flags = beforeKey == 0 ? 0 : kSampleNotKey;
  }

  // How many of the next samples, `most` at most and one at least, are listed with the size of the first,
  // and take no more than 32 bits of bytes together. A sample without bytes stays alone, as its run must.
  uint32_t listedAlike(uint32_t most) const {
    const uint64_t size = sizes_[taken_];
    if (size == 0) return 1;
    const uint64_t fit = std::min<uint64_t>(most, UINT32_MAX / size);
    const size_t end = taken_ + static_cast<size_t>(std::min<uint64_t>(fit, sizes_.size() - taken_));
    size_t alike = taken_ + 1;
    while (alike < end && sizes_[alike] == size) ++alike;
    return static_cast<uint32_t>(alike - taken_);
  }

  std::vector<PacketShape> shapes_;
  Rows<2> durations_;
  std::optional<Rows<1>> keys_;
  NumberColumn sizes_;
  uint32_t commonSize_ = 0;
  size_t durationRow_ = 0;
  size_t keyRow_ = 0;
  uint32_t taken_ = 0;
};

}  // namespace

std::vector<Chunk> ChunksOf(const MediaRecord& media) {
  std::vector<Chunk> chunks;
  for (const TimedRun& run : media.samples.runs()) {
    const Chunk* last = chunks.empty() ? nullptr : &chunks.back();
    if (!last || last->sourceOffset + last->size != run.offset ||
        last->descriptionIndex != run.descriptionIndex || last->size + run.size > media.chunkSize) {
      chunks.push_back({.sourceOffset = run.offset,
                        .offset = run.offset,
                        .descriptionIndex = run.descriptionIndex,
                        .time = run.time});
    }
    chunks.back().size += run.size;
    chunks.back().sampleCount += run.count;
  }
  return chunks;
}

Result<Bytes> StoredSampleTable(const MediaRecord& media, std::span<const Chunk> chunks, bool wideOffsets) {
  ByteBuilder entries;
  for (const Bytes& description : media.descriptions) {
    KV_TRY_ASSIGN(const Bytes entry, StoredSampleEntry(media.type, description));
    entries.bytes(entry);
  }
  KV_TRY_ASSIGN(const std::vector<PacketShape> shapes, PacketShapesOf(media));

  ByteBuilder out;
  WriteFullAtom(out, "stsd"_4cc, 0, [&] {
    out.big<uint32_t>(static_cast<uint32_t>(media.descriptions.size())).bytes(entries.written());
  });
  WriteDurations(out, media.samples);
  WriteKeySamples(out, media.samples);
  WriteSizes(out, media.samples, CommonSampleSize(media.samples, shapes));
  WriteChunks(out, chunks, wideOffsets);
  return out.take();
}

Status ReadSampleTable(ByteSpan payload, MediaRecord& media) {
  KV_TRY(ReadDescriptions(payload, media));
  KV_TRY_ASSIGN(const NumberColumn offsets, ChunkOffsetsOf(payload));
  KV_TRY_ASSIGN(const Rows<3> chunkShapes, ReadRows<3>(payload, "stsc"_4cc));
  SampleCursor cursor;
  KV_TRY(cursor.open(payload, media));
  if (chunkShapes.empty() && offsets.size() != 0) return Status::NotAMovie;
  // Most chunks make one run, and a long movie has many of them.
  media.samples.reserve(offsets.size());

  for (size_t chunk = 0, row = 0; chunk < offsets.size(); ++chunk) {
    while (row + 1 < chunkShapes.size() && chunkShapes[row + 1][0] <= chunk + 1) ++row;
    uint64_t offset = offsets[chunk];
    for (uint32_t left = chunkShapes[row][1]; left > 0;) {
      KV_TRY_ASSIGN(SampleRun run, cursor.next(left, chunkShapes[row][2]));
      run.offset = std::exchange(offset, offset + run.size);
      left -= run.count;
      if (run.totalDuration() > INT32_MAX - media.samples.duration()) return Status::NotAMovie;
      if (run.duration != 0) media.samples.append(run);
    }
  }
  return Status::Ok;
}

}  // namespace kv::standin
