// Writes the exporter's newest video source as an FLC file.
#include <algorithm>

#include "host/color_statistics.h"
#include "host/std_compression.h"
#include "movie_io/common/output_file.h"
#include "movie_io/common/video_decoder.h"
#include "movie_io/flic/flic_exporter.h"
#include "movie_io/flic/frame_packer.h"

namespace kv::flic {
namespace {

constexpr int16_t kOwnPaletteId = -19183;
constexpr TimeScale kMilliseconds = 1000;
constexpr uint32_t kMostFrames = UINT16_MAX;  // that the header can count

// The source as the frames of the animation see it. Each frame shows the source's frame at its start, worked
// out exactly in the source's own scale.
struct Frames {
  int64_t milliseconds(uint32_t frame) const {
    // Rounds to the nearest millisecond: at 15 frames per second, frame 1 starts at 67 and frame 3
    // at 200. Working from the frame's number keeps rounding errors from adding up.
    return (int64_t{frame} * kMilliseconds * kFixedOne + rate / 2) / rate;
  }

  FrameSlots slots() const { return FrameSlots::OfRate(rate, source.timeScale); }

  // Whether the source's duration holds more frames than the header counts.
  Result<bool> passHeaderCount() const {
    if (!end) return false;
    // Frames are numbered from 0, so the frame with the number 65535 would be the 65536th, one
    // more than the header counts.
    KV_TRY_ASSIGN(const std::optional<int64_t> time, SlotRequestTime(source, slots(), kMostFrames, end));
    return time.has_value();
  }

  // Gives `take` each frame's number and sample. A source that holds more frames than the header counts,
  // which only its samples can tell when it has no duration, fails it, and marks the frames as too many.
  template <class Take>
  Status forEach(Take take) {
    const FrameSlots each = slots();
    for (uint32_t frame = 0;; ++frame) {
      KV_TRY_ASSIGN(const std::optional<int64_t> time, SlotRequestTime(source, each, frame, end));
      // The end of the slots and a source that runs out are treated alike, as a normal end.
      const Result<ExportDataRequest> sample = time ? source.request(*time) : Status::EndOfData;
      if (!sample) return sample.status() == Status::EndOfData ? Status::Ok : sample.status();
      // Tested after the request, so that a source of exactly 65535 frames ends normally and only
      // a sample beyond them fails.
      if (frame == kMostFrames) {
        tooMany = true;
        return Status::BadParameter;
      }
      KV_TRY(take(frame, *sample));
    }
  }

  ExportSourceRecord source;
  int width;  // 0 for that of the samples
  int height;
  Fixed rate;
  std::optional<int64_t> end;  // in the source's scale, when it tells
  bool tooMany = false;
};

Frames FramesOf(const ExportSourceRecord& source, Fixed rate) {
  const int width = FixedFloor(source.writtenProperty<Fixed>(kWidthProperty));
  const int height = FixedFloor(source.writtenProperty<Fixed>(kHeightProperty));
  // The mark for the source's own rate gives way to the rate in the source's temporal settings. If
  // that is not positive either, the default of 10 applies.
  if (rate == kSourceFrameRate)
    rate = source.property<TemporalSettings>(kTemporalSetting).value_or(TemporalSettings()).frameRate;
  return {source, width, height, rate > 0 ? rate : kDefaultFrameRate, source.duration(source.timeScale)};
}

// In milliseconds, over all passes.
struct Progress {
  ProgressReport report;
  int64_t total = 0;
  int64_t earlierPasses = 0;
};

struct ExportPalette {
  OwnedColorTable table;
  bool startsWithBlack = false;
};

Result<ExportPalette> GatherPalette(Frames& frames, Progress& progress) {
  // The source is played twice, once for its colours and once for writing, so the total doubles.
  // For 2000 milliseconds at 10 frames per second the total is 4000; this pass ends at 1900, and
  // the first frame written then reports 2000.
  progress.total *= 2;
  OwnedColorStatistics statistics;
  KV_TRY(
      HostCreateColorStatistics(statistics.out(), kGiveColorTable, kPaletteEntries, kMedianColorMethod, 0));
  VideoDecoder decoder(frames.source, frames.width, frames.height);
  const auto takeFrame = [&](uint32_t frame, const ExportDataRequest& sample) {
    KV_TRY(decoder.show(sample));
    KV_TRY(HostAddPixelMapToColorStatistics(statistics, HostGetOffscreenWorldPixelMap(decoder.world())));
    progress.earlierPasses = frames.milliseconds(frame);
    return progress.report.update(DivideRounded(progress.earlierPasses * kFixedOne, progress.total));
  };
  KV_TRY(frames.forEach(takeFrame));

  ExportPalette palette;
  KV_TRY(HostGetColorStatistics(statistics, palette.table.out()));
  const std::span<ColorSpec> colors = ColorsOf(palette.table);
  // Looks for exact black and exchanges it with the first entry, whose colour moves to black's old
  // place. Without an exact black the table stays as gathered, and the flag tells the packer so.
  const auto black = std::ranges::find(colors, RgbColor{}, &ColorSpec::rgb);
  palette.startsWithBlack = black != colors.end();
  if (palette.startsWithBlack) std::swap(black->rgb, colors.front().rgb);
  return palette;
}

Result<ExportPalette> ChoosePalette(const FlicExportGlobals& globals, Frames& frames, Progress& progress) {
  if (globals.colorMode == ColorMode::FromMovie) return GatherPalette(frames, progress);
  ExportPalette palette;
  // The standard 8-bit table is used as it comes, with the flag for black left false.
  if (globals.colorMode == ColorMode::System) {
    palette.table.reset(HostGetStandardColorTable(8));
    if (!palette.table) return Status::OutOfMemory;
    return palette;
  }
  KV_TRY(HostGetComponentResource(globals.self, "clut"_4cc, kOwnPaletteId, palette.table.out()));
  if (ColorsOf(palette.table).empty()) return Status::ResourceNotFound;
  // Color tables are told apart by their seeds, so a fresh one keeps this table from being taken
  // for another.
  RecordOf<ColorTableHead>(palette.table).seed = HostGetNewColorTableSeed();
  palette.startsWithBlack = true;
  return palette;
}

// One packet that sets every entry.
std::vector<uint8_t> PaletteChunkData(Handle colorTable) {
  const std::span<const ColorSpec> colors = ColorsOf(colorTable);
  ByteBuilder data;
  // One packet, no entries skipped, and a count of 0, which stands for 256 in this format.
  data.little<uint16_t>(1).byte(0).byte(0);
  for (size_t i = 0; i < kPaletteEntries; ++i) {
    // A table with fewer entries is filled up with black, as the chunk has to supply all 256.
    const RgbColor color = i < colors.size() ? colors[i].rgb : RgbColor{};
    // The high byte of each 16-bit component is kept, which undoes the importer's widening: 0x8080
    // becomes 0x80.
    data.byte(color.red >> 8).byte(color.green >> 8).byte(color.blue >> 8);
  }
  return data.take();
}

Status AppendChunk(OutputFile& file, const Chunk& chunk) {
  ByteBuilder bytes;
  // A chunk's size counts its own header of 6 bytes, so the palette's 772 bytes of data make a
  // chunk of 778.
  bytes.little<uint32_t>(static_cast<uint32_t>(kChunkHeaderBytes + chunk.data.size()));
  bytes.little<ChunkType>(chunk.type).bytes(chunk.data);
  return file.append(bytes.written());
}

// A frame's header goes in front of its chunks once they are written.
class FrameWriter {
 public:
  // The start is noted before the skip, since finish() writes the header there and measures the
  // frame from it.
  explicit FrameWriter(OutputFile& file) : file_(file), start_(file.offset()) {
    file.skip(kFrameHeaderBytes);
  }

  Status append(const Chunk& chunk) {
    // Offsets and sizes are stored in 32 bits. Refusing a chunk that would pass the limit also
    // keeps the casts in finish() and WriteFileHeader from cutting anything off.
    if (file_.offset() + kChunkHeaderBytes + chunk.data.size() > UINT32_MAX) return Status::OffsetTooLarge;
    KV_TRY(AppendChunk(file_, chunk));
    ++chunks_;
    return Status::Ok;
  }

  // Has to follow the last append, because the size and the chunk count are known only then.
  Status finish() {
    ByteBuilder header;
    header.little<uint32_t>(static_cast<uint32_t>(file_.offset() - start_))
        .little<uint16_t>(kFrameMagic)
        .little<uint16_t>(chunks_);
    header.fill(kFrameHeaderBytes - header.size());
    return file_.writeAt(start_, header.written());
  }

 private:
  OutputFile& file_;
  uint64_t start_;
  uint16_t chunks_ = 0;
};

struct Written {
  uint16_t frames = 0;
  uint32_t secondFrame = 0;
  Rect bounds;
};

Result<Written> WriteFrames(OutputFile& file, Frames& frames, const ExportPalette& palette,
                            const Progress& progress) {
  // The decoder draws in indices of the export palette, so the palette chunk in the first frame
  // has to come from the same table.
  VideoDecoder decoder(frames.source, frames.width, frames.height, pixel_format::kIndexed8, palette.table);
  FramePacker packer(palette.startsWithBlack);
  DescriptionWatch description;
  Written written;
  const auto takeFrame = [&](uint32_t frame, const ExportDataRequest& sample) {
    FrameWriter writer(file);
    if (frame == 0) KV_TRY(writer.append({ChunkType::Palette256, PaletteChunkData(palette.table)}));
    // Once the sample description changes, the packer must not build on the frame before, so this
    // comes ahead of pack().
    if (description.changed(sample)) packer.forgetPreviousFrame();
    KV_TRY(decoder.show(sample));
    KV_TRY(writer.append(packer.pack(PixelsOf(PixelMapOf(decoder.world())))));
    KV_TRY(writer.finish());
    // The first frame ends where the second begins. In an animation of one frame, this is the end
    // of the file.
    if (frame == 0) written.secondFrame = static_cast<uint32_t>(file.offset());
    ++written.frames;
    return progress.report.update(progress.earlierPasses + frames.milliseconds(frame + 1), progress.total);
  };
  KV_TRY(frames.forEach(takeFrame));
  written.bounds = decoder.bounds();
  return written;
}

Status WriteFileHeader(OutputFile& file, const Written& written, Fixed frameRate) {
  constexpr uint16_t kDepth = 8;
  constexpr uint16_t kFinishedFlags = 3;
  KV_TRY_ASSIGN(const uint64_t fileSize, file.size());
  ByteBuilder header;
  header.little<uint32_t>(static_cast<uint32_t>(fileSize))
      .little<uint16_t>(kFlcMagic)
      .little<uint16_t>(written.frames);
  header.little<int16_t>(written.bounds.right).little<int16_t>(written.bounds.bottom);
  header.little<uint16_t>(kDepth)
      .little<uint16_t>(kFinishedFlags)
      .little<uint32_t>(kMilliseconds * kFixedOne / frameRate);
  // Filling up to the field puts the two frame offsets where the importer's ReadFileHeader looks
  // for the first one.
  header.fill(kFirstFrameField - header.size());
  header.little<uint32_t>(kFileHeaderBytes).little<uint32_t>(written.secondFrame);
  header.fill(kFileHeaderBytes - header.size());
  return file.writeAt(0, header.written());
}

Status WriteAnimation(const FlicExportGlobals& globals, OutputFile& file, Frames& frames,
                      Progress& progress) {
  // Progress needs both a client and a known duration; otherwise the report is never opened. The
  // total must be set before the palette is chosen, because GatherPalette doubles it.
  if (const auto duration = globals.progress ? frames.source.duration(kMilliseconds) : std::nullopt) {
    progress.total = *duration;
    progress.report.open();
  }
  KV_TRY_ASSIGN(const ExportPalette palette, ChoosePalette(globals, frames, progress));
  // Leaves room for the header, which is written last, when the frame count, the file size and the
  // second frame's offset are known.
  file.skip(kFileHeaderBytes);
  KV_TRY_ASSIGN(const Written written, WriteFrames(file, frames, palette, progress));
  return WriteFileHeader(file, written, frames.rate);
}

}  // namespace

// Frames beyond those that the header counts are refused before the file is made, where the duration tells
// of them, and otherwise take the file with them: an animation without its header is none. The file is
// closed before the progress.
Status WriteFlicAnimation(FlicExportGlobals& globals, Handle dataRef, FourCC dataRefType) {
  if (!dataRef || dataRefType == 0) return Status::BadParameter;
  const ExportSourceRecord* source = globals.newestSource(kVideoMedia);
  std::optional<Frames> frames;
  if (source) {
    frames = FramesOf(*source, globals.frameRate);
    KV_TRY_ASSIGN(const bool tooMany, frames->passHeaderCount());
    if (tooMany) return Status::BadParameter;
  }
  Progress progress{{globals.progress, ProgressOperation::Export}};
  KV_TRY_ASSIGN(OutputFile file, OutputFile::Create(dataRef, dataRefType, "FLI "_4cc));
  // Without a video source the result is an empty file, and that counts as success.
  if (!frames) return file.close();
  const Status status = WriteAnimation(globals, file, *frames, progress);
  if (frames->tooMany) {
    // The file is closed before it is deleted. Errors of both calls are dropped, so that the
    // caller learns the reason the export failed.
    Ignore(DataHandlerCloseForWrite(file.handler()));
    Ignore(DataHandlerDeleteFile(file.handler()));
  }
  return status == Status::Ok ? file.close() : status;
}

}  // namespace kv::flic
