// The FLI and FLC importer: a video track whose samples are the file's frames, where they lie.
#include <algorithm>

#include "base/byte_reader.h"
#include "base/frame_bound.h"
#include "host/data_fork.h"
#include "image_codecs/flic/flic_format.h"
#include "movie_io/common/importer.h"
#include "movie_io/common/progress_report.h"

namespace kv::flic {
namespace {

constexpr int16_t kMimeTypesId = -18576;
// FLI files count their speed in seventieths of a second and FLC files in milliseconds. With the
// media's time scale chosen to match, the header's speed serves as a sample duration without
// conversion.
constexpr TimeScale kFliTimeScale = 70;
constexpr TimeScale kFlcTimeScale = 1000;
constexpr uint32_t kDefaultFramesPerSecond = 10;

struct FlicImportGlobals {
  ComponentInstance self;
  ProgressClient progress;
};

struct FileHeader {
  TimeScale timeScale() const { return magic == kFliMagic ? kFliTimeScale : kFlcTimeScale; }
  // A speed of 0 falls back to ten frames per second: 7 units for an FLI file and 100 for an FLC
  // file.
  uint32_t frameDuration() const { return speed != 0 ? speed : timeScale() / kDefaultFramesPerSecond; }

  uint16_t magic;
  uint16_t frames;
  uint16_t width;
  uint16_t height;
  uint32_t speed;
  uint32_t firstFrame;  // of an FLC file
};

// Fails with BadParameter when the magic number is neither of the two, which ValidateDataRef
// relies on to tell a foreign file from one that cannot be read.
Result<FileHeader> ReadFileHeader(const InputFile& file) {
  KV_TRY_ASSIGN(const auto bytes, file.read<kFileHeaderBytes>(0));
  const auto word = [&](size_t offset) { return LoadLittle<uint16_t>(&bytes[offset]); };
  const FileHeader header{.magic = word(4),
                          .frames = word(6),
                          .width = word(8),
                          .height = word(10),
                          .speed = LoadLittle<uint32_t>(&bytes[16]),
                          .firstFrame = LoadLittle<uint32_t>(&bytes[kFirstFrameField])};
  if (header.magic != kFliMagic && header.magic != kFlcMagic) return Status::BadParameter;
  return header;
}

// How frames, chunks and any other blocks begin.
struct BlockHead {
  uint32_t size;
  uint16_t type;
};

Result<BlockHead> ReadBlockHead(const InputFile& file, uint64_t offset) {
  KV_TRY_ASSIGN(const auto bytes, file.read<kChunkHeaderBytes>(offset));
  return BlockHead{LoadLittle<uint32_t>(&bytes[0]), LoadLittle<uint16_t>(&bytes[4])};
}

Result<uint64_t> FindFirstFrame(const InputFile& file, const FileHeader& header) {
  // The FLC header names the place of its first frame. Whether a frame really begins there is left
  // to addFrame, which checks the frame's magic number.
  if (header.magic == kFlcMagic) return uint64_t{header.firstFrame};
  // An FLI file has no such field, so the blocks behind the header are walked until one is a
  // frame.
  for (uint64_t offset = kFileHeaderBytes;;) {
    KV_TRY_ASSIGN(const BlockHead block, ReadBlockHead(file, offset));
    if (block.type == kFrameMagic) return offset;
    // A block of size 0 would keep the walk in place for ever. Other sizes move it forward until a
    // frame turns up or a read fails.
    if (block.size == 0) return Status::EndOfData;
    offset += block.size;
  }
}

// The samples of a file, and the colours that its description is to have.
class FrameIndex {
 public:
  FrameIndex(const InputFile& file, TimeValue frameDuration) : file_(file), frameDuration_(frameDuration) {}

  // Answers the frame's size.
  Result<uint32_t> addFrame(uint64_t offset) {
    KV_TRY_ASSIGN(const auto header, file_.read<kFrameHeaderBytes>(offset));
    ByteReader reader(header);
    const auto size = reader.little<uint32_t>();
    // The size includes the frame's own header, so a smaller one cannot be right, and it would
    // make the chunk range below run backwards.
    if (reader.little<uint16_t>() != kFrameMagic || size < kFrameHeaderBytes) return Status::BadParameter;
    if (!file_.holds(offset, size)) return Status::EndOfData;
    // Sample references hold 32-bit offsets, so the whole frame has to lie below that limit.
    if (offset + size > UINT32_MAX) return Status::OffsetTooLarge;

    const auto chunks = reader.little<uint16_t>();
    // A frame without chunks repeats the picture before it, so it lengthens the last sample
    // instead of adding one: a frame of 100 followed by two empty ones becomes one sample of 300.
    // An empty first frame still gets a sample, as there is none to lengthen.
    if (chunks == 0 && !samples_.empty()) {
      samples_.back().durationPerSample += frameDuration_;
      return size;
    }
    KV_TRY_ASSIGN(const bool isKey, readChunks(offset + kFrameHeaderBytes, offset + size, chunks));
    // Keeps the colours as they stand after the first frame, before later frames change them.
    if (samples_.empty()) firstPalette_ = palette_;
    samples_.push_back(
        {static_cast<uint32_t>(offset), size, frameDuration_, 1, isKey ? uint16_t{0} : kSampleNotKey});
    return size;
  }

  const std::vector<SampleReference>& samples() const { return samples_; }

  // Null for a file without any.
  const Palette* colors() const {
    if (paletteChunks_ == 0) return nullptr;
    // With a single palette chunk its colours hold for the file, even if it comes in a later
    // frame. With several, the description gets those of the first frame, and the changes stay in
    // the samples.
    return paletteChunks_ == 1 ? &palette_ : &firstPalette_;
  }

 private:
  // Answers whether the frame needs nothing of those before it.
  Result<bool> readChunks(uint64_t offset, uint64_t end, int count) {
    std::optional<ChunkType> picture;
    std::optional<size_t> entriesSet;
    // The first picture chunk and the first palette chunk settle the answer, so the walk ends once
    // both are found, or at the frame's end.
    for (; count > 0 && offset + kChunkHeaderBytes <= end && !(picture && entriesSet); --count) {
      KV_TRY_ASSIGN(const BlockHead head, ReadBlockHead(file_, offset));
      // A size below the chunk's own header would make the data size below wrap around, and a size
      // of 0 would not move on.
      if (head.size < kChunkHeaderBytes) break;
      const ChunkType type{head.type};
      if (IsPicture(type) && !picture) picture = type;
      if (IsPalette(type) && !entriesSet) {
        // A chunk that claims to reach beyond its frame is cut at the frame's end. Both sizes are
        // at least a chunk header here, so the subtraction below cannot go under 0.
        const auto size = static_cast<size_t>(std::min<uint64_t>(head.size, end - offset));
        KV_TRY_ASSIGN(const auto data, file_.read(offset + kChunkHeaderBytes, size - kChunkHeaderBytes));
        // The entries are changed in the running palette, so a chunk that sets a few keeps the
        // others from earlier frames.
        entriesSet = ApplyPaletteChunk({type, data}, palette_);
        if (!entriesSet) return Status::BadParameter;
        ++paletteChunks_;
      }
      offset += head.size;
    }
    // A complete picture alone is not enough: without all palette entries its colours would depend
    // on earlier frames. A frame with no palette chunk compares unequal too, and so is no key
    // frame.
    return picture && IsCompletePicture(*picture) && entriesSet == kPaletteEntries;
  }

  const InputFile& file_;
  TimeValue frameDuration_;
  std::vector<SampleReference> samples_;
  Palette palette_;
  Palette firstPalette_;
  int paletteChunks_ = 0;
};

Status SetDescriptionColors(Handle description, const Palette& palette) {
  constexpr uint16_t kIndexedByPosition = 0x8000;
  std::array<RgbColor, kPaletteEntries> colors;
  // Multiplying by 257 repeats the byte, so that 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF, the
  // full range.
  const auto widen = [](uint8_t value) { return static_cast<uint16_t>(value * 257); };
  std::ranges::transform(palette, colors.begin(), [&](Color color) {
    return RgbColor{widen(color.red), widen(color.green), widen(color.blue)};
  });
  KV_TRY_ASSIGN(const OwnedColorTable table, NewColorTable(colors));
  // With this flag an entry's place in the table is its pixel value, so the entries' value fields
  // do not number them.
  RecordOf<ColorTableHead>(table).flags = kIndexedByPosition;
  for (ColorSpec& entry : ColorsOf(table)) entry.value = kIndexedByPosition;
  return HostSetImageDescriptionColorTable(description, table);
}

Result<OwnedHandle> DescribeFrames(const FileHeader& header) {
  ImageFormatDescription image = ImportedImage(kCodecType, header.width, header.height);
  image.vendor = kMakerCode;
  image.temporalQuality = kNormalQuality;
  return NewImageDescription(image);
}

// The description's colours are set in the media once its samples are there.
Status SetMediaColors(Media media, const Palette& palette) {
  // Reads the description back, changes it and stores it again. All samples were added with one
  // description, so its index is 1.
  KV_TRY_ASSIGN(const OwnedHandle description, NewHandle());
  KV_TRY(HostGetMediaSampleDescription(media, 1, description));
  KV_TRY(SetDescriptionColors(description, palette));
  return HostSetMediaSampleDescription(media, 1, description);
}

Status FillTrack(Track track, Media media, Handle description, const FrameIndex& index, TimeValue time) {
  KV_TRY(HostAddMediaSampleReferences(media, description, static_cast<uint32_t>(index.samples().size()),
                                      index.samples().data(), nullptr));
  // Without samples there is nothing to insert, and ImportFlic then drops the track.
  if (HostGetMediaDuration(media) > 0) {
    KV_TRY(HostInsertMediaIntoTrack(track, 0, 0, HostGetMediaDuration(media), kFixedOne));
    // The media goes in at 0 first; the empty segment put before it then moves it back, so that a
    // `time` of 600 makes the picture start at 600.
    if (time != 0) KV_TRY(HostInsertEmptyTrackSegment(track, 0, time));
  }
  const Palette* colors = index.colors();
  return colors ? SetMediaColors(media, *colors) : Status::Ok;
}

Status ImportFlic(FlicImportGlobals& globals, Handle dataRef, FourCC dataRefType, Movie movie, Track,
                  Track* used, TimeValue time, TimeValue* addedDuration, uint32_t flags,
                  uint32_t* resultFlags) {
  if (resultFlags) *resultFlags = 0;
  // The importer makes a track of its own, so a caller that insists on a given one is refused.
  if (!movie || (flags & kImportMustUseTrack)) return Status::BadParameter;
  // Closed after the file.
  ProgressReport progress(globals.progress, ProgressOperation::Import, movie);
  KV_TRY_ASSIGN(const InputFile file,
                InputFile::OpenForImport(dataRef, dataRefType, movie, InputFile::SizeQuery::Short));
  KV_TRY_ASSIGN(const FileHeader header, ReadFileHeader(file));
  // The track's dimensions are 16.16 numbers, and its times are signed 32-bit. The product is
  // taken in 64 bits: a speed of 40000 over 65535 frames gives 2621400000, above INT32_MAX, and is
  // refused. Since this bounds the sum of all durations, lengthening a sample in addFrame cannot
  // overflow.
  const bool fitsMovie = header.width <= INT16_MAX && header.height <= INT16_MAX &&
                         uint64_t{header.frameDuration()} * header.frames <= INT32_MAX;
  if (!fitsMovie) return Status::BadParameter;
  // A chunk of a few bytes fills a picture of any size, so the frames' data bounds it no further.
  KV_TRY(CheckFrameSize(header.width, header.height, 0, 0));

  KV_TRY_ASSIGN(OwnedTrack track,
                NewTrack(movie, FixedFromInt(header.width), FixedFromInt(header.height), 0));
  KV_TRY_ASSIGN(const Media media, NewMedia(track, kVideoMedia, header.timeScale(), dataRef, dataRefType));
  KV_TRY_ASSIGN(const OwnedHandle description, DescribeFrames(header));

  FrameIndex index(file, static_cast<TimeValue>(header.frameDuration()));
  KV_TRY_ASSIGN(uint64_t offset, FindFirstFrame(file, header));
  // The header's count ends the loop, so the ring frame that FLC files often carry behind the
  // counted ones, for looping back to the start, is not imported.
  for (int frame = 0; frame < header.frames; ++frame) {
    KV_TRY_ASSIGN(const uint32_t size, index.addFrame(offset));
    offset += size;
    // Progress opens only after the first frame has been indexed, so a file that fails before that
    // never opens it.
    if (frame == 0) progress.open();
    KV_TRY(progress.update(frame, header.frames));
  }

  KV_TRY(FillTrack(track, media, description, index, time));
  // An empty track is given up here, which makes the duration below 0 and the track handed out
  // null.
  if (HostGetMediaDuration(media) == 0) track.reset();
  if (addedDuration) *addedDuration = track ? HostGetTrackDuration(track) : 0;
  Track made = track.release();
  if (used) *used = made;
  return Status::Ok;
}

Status ValidateDataRef(Handle dataRef, FourCC dataRefType, bool* valid) {
  if (!valid) return Status::BadParameter;
  *valid = false;
  KV_TRY_ASSIGN(const InputFile file, InputFile::Open(dataRef, dataRefType));
  const Status status = ReadFileHeader(file).status();
  *valid = status == Status::Ok;
  // A wrong magic number is an answer, not a failure. Other errors, such as a failed read, go to
  // the caller.
  return status == Status::BadParameter ? Status::Ok : status;
}

// Looks at the magic number alone, as ValidateDataRef does, so a file found valid may still be
// refused by ImportFlic for its size or duration.
Status ValidateFile(const FileSpec* file, bool* valid) {
  if (!file || !valid) return Status::BadParameter;
  *valid = false;
  OwnedDataFork fork;
  KV_TRY(HostOpenFileDataFork(*file, FilePermission::Read, fork.out()));
  std::array<uint8_t, kFileHeaderBytes> header;
  size_t size = header.size();
  KV_TRY(HostReadFile(fork, header.data(), &size));
  const uint16_t magic = LoadLittle<uint16_t>(&header[4]);
  *valid = magic == kFliMagic || magic == kFlcMagic;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<FlicImportGlobals>(
    kImporterRoutines<FlicImportGlobals, kMimeTypesId, ImportAlias::Minimal>,
    On<MovieImporterSetProgressProc, StoreImporterProgressProc<FlicImportGlobals>>,
    On<MovieImporterValidateFile, ValidateFile>,
    On<MovieImporterImportDataRef, ImportFlic>,
    On<MovieImporterValidateDataRef, ValidateDataRef>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(EatFLCComponentDispatch, kRoutines);

}  // namespace kv::flic
