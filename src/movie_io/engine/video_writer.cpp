/*
 * Picks the kind of writer for a video source and holds the timing and chunk arithmetic shared by
 * the writers built on VideoWriter. frameRequestTime and frameDurationOf both work from the
 * current frame's number and time, so they belong before the advance to the next frame.
 * setUpVideoChunking settles the chunk size and alignment that writeVideoSampleData and fitsBatch
 * then obey. writeVideoSampleData also remembers where the file ended and, where an end code is
 * wanted, the sample's bytes, on which appendEndCode relies.
 */
#include "movie_io/engine/video_writer.h"

#include <algorithm>
#include <bit>

#include "base/numeric.h"
#include "host/movie_files.h"
#include "movie_io/engine/es_descriptor.h"
#include "movie_io/engine/movie_source.h"

namespace kv {
namespace {

constexpr FourCC kMpeg4VideoType = "mp4v"_4cc;
constexpr uint8_t kMpeg4EndCode[] = {0x00, 0x00, 0x01, 0xB1};
constexpr uint32_t kUsualChunkSize = 0x100000;
constexpr int kFallbackFrameRate = 15;

struct ChunkValues {
  uint32_t size = 0;
  uint32_t alignment = 0;
};

// Any decompressor may come to play the frames, so the smallest chunk and the largest alignment win.
ChunkValues PreferredChunkValues(Handle description, Fixed frameRate, int32_t dataRate) {
  // Wishes of (0, 16), (65536, 4) and (32768, 0) give a size of 32768 and an alignment of 16,
  // since a size of 0 counts as no wish. If no decompressor answers, both stay 0.
  ChunkValues best;
  for (Component codec; (codec = HostFindNextComponent(codec, {kImageDecompressorType}));) {
    const Result<OwnedComponent> instance = OpenComponent(codec);
    ChunkValues wish;
    if (!instance || ImageDecompressorSelector54(*instance, description, frameRate, dataRate, &wish.size,
                                                 &wish.alignment) != Status::Ok)
      continue;
    if (wish.size != 0 && (best.size == 0 || wish.size < best.size)) best.size = wish.size;
    best.alignment = std::max(best.alignment, wish.alignment);
  }
  return best;
}

// Empty for a description that has none.
std::vector<uint8_t> GetMpeg4DecoderConfig(Handle description) {
  EsDescriptorInfo info;
  if (ImageDescriptionOf(description).codecType != kMpeg4VideoType ||
      ReadEsdsDecoderConfig(description, info) != Status::Ok)
    return {};
  return std::move(info.decoderSpecificInfo);
}

}  // namespace

TrackWriterResult SetUpVideoExportTrack(const ExportSourceRecord& source, const SettingsQuery& exporter,
                                        const MovieOutput& output) {
  VideoExportSettings settings = VideoExportSettings::Of(source, exporter);
  // Without a codec of its type the set-up still succeeds; the compression that follows answers the lack.
  const bool bySession = source.options.usesSessions && settings.spatial.codecType != 0;
  return (bySession ? NewSessionVideoWriter : NewSequenceVideoWriter)(source, std::move(settings), output);
}

void VideoWriter::Batch::add(const SampleReference64& sample) {
  end = sample.dataOffset + sample.dataSize;
  bytes += sample.dataSize;
  duration += sample.durationPerSample;
}

Result<std::optional<int64_t>> VideoWriter::frameRequestTime(Fixed frameRate) {
  if (frameRate > 0)
    return SlotRequestTime(source_, FrameSlots::OfRate(frameRate, source_.timeScale), frame_, end());
  if (!frameStop_) frameStop_.emplace(source_);
  if (frameStop_->passed(frame_)) return std::optional<int64_t>();
  return std::optional(time_);
}

// At the exporter's own rate, the frames last as the slots of that rate do, whose whole units alternate where
// the scale does not divide into them, so that the track keeps the rate exactly; the last ends where the
// source does.
Result<TimeValue> VideoWriter::frameDurationOf(const ExportDataRequest& sample, Fixed frameRate) const {
  int64_t duration = int64_t{sample.requestedTime} + sample.durationPerSample - time_;
  if (frameRate > 0) {
    const FrameSlots slots = FrameSlots::OfRate(frameRate, source_.timeScale);
    const std::optional<int64_t> next = slots.start(frame_ + 1);
    duration = next.value_or(INT32_MAX) - time_;
    // Near the end the next slot may show nothing more of the source. With slots of 100 and an end
    // at 250, the frame at 200 has 50 left; if no frame follows, it lasts 50 instead of 100. The
    // factor of 2 also lets a last frame grow by less than one slot.
    if (const std::optional<int64_t> last = end(); last && *last - time_ < 2 * duration) {
      KV_TRY_ASSIGN(const std::optional<int64_t> following,
                    SlotRequestTime(source_, slots, frame_ + 1, last));
      if (!following) duration = *last - time_;
    }
  }
  // A source frame without a positive duration gets a fifteenth of a second, 40 units at a scale
  // of 600, and at least 1 unit where the scale is below 15.
  return duration > 0 ? SaturateToInt32(duration) : std::max(source_.timeScale / kFallbackFrameRate, 1);
}

Status VideoWriter::setUpVideoChunking(Handle description) {
  const FourCC codecType = ImageDescriptionOf(description).codecType;
  // The host's decompressors are queried again only when the codec type changes, as the search
  // opens them one after another.
  if (std::exchange(chunkedCodec_, codecType) == codecType) return Status::Ok;
  const ChunkValues values =
      PreferredChunkValues(description, settings_.temporal.frameRate, settings_.dataRate.bytesPerSecond);
  chunkSize_ = values.size;
  // Rounding up to a power of two turns 1 into 2 and 3 into 4. The upper clamp keeps bit_ceil
  // within 32 bits, and 0 still means no alignment.
  alignment_ = values.alignment == 0 ? 0 : std::bit_ceil(std::clamp(values.alignment, 2u, 1u << 31));
  // The media gets the usual size when no codec named one, but chunkSize_ stays 0, so that batches
  // are then limited by duration and nothing is padded.
  return HostSetMediaChunkSize(media_, chunkSize_ != 0 ? chunkSize_ : kUsualChunkSize);
}

Result<SampleReference64> VideoWriter::writeVideoSampleData(ByteSpan frame, Handle configured) {
  std::vector<uint8_t> joined;
  if (configured && settings_.prependsDecoderConfig) {
    joined = GetMpeg4DecoderConfig(configured);
    joined.insert(joined.end(), frame.begin(), frame.end());
    // From here `frame` looks into `joined`, which therefore has to outlive the write below.
    frame = joined;
  }
  if (wantsEndCode()) lastSample_.assign(frame.begin(), frame.end());

  // A chunk must be contiguous, so data written by others since the last frame ends it, as does a
  // frame that would overfill it: 900 bytes plus 200 exceed a size of 1000. A frame larger than
  // the chunk size gets a chunk to itself.
  if (output_.file.offset() != expectedOffset_ ||
      (chunkSize_ != 0 && chunkBytes_ + frame.size() > chunkSize_))
    startNewChunk();
  if (chunkBytes_ == 0 && chunkSize_ != 0 && alignment_ != 0) KV_TRY(padToAlignment());
  KV_TRY_ASSIGN(const uint64_t offset, output_.writeMediaData(frame));
  chunkBytes_ += frame.size();
  expectedOffset_ = output_.file.offset();
  return SampleReference64{offset, static_cast<uint32_t>(frame.size())};
}

Status VideoWriter::padToAlignment() {
  const uint64_t offset = output_.file.offset();
  // At offset 5000 with an alignment of 4096 this makes 3192 zero bytes, up to 8192.
  const std::vector<uint8_t> padding(static_cast<size_t>(RoundUp(offset, alignment_) - offset));
  return padding.empty() ? Status::Ok : output_.writeMediaData(padding).status();
}

bool VideoWriter::fitsBatch(const SampleReference64& sample, int64_t longestDuration) const {
  if (sample.dataOffset != batch_.end) return false;
  return chunkSize_ != 0 ? batch_.bytes + sample.dataSize <= chunkSize_
                         : batch_.duration + sample.durationPerSample <= longestDuration;
}

bool VideoWriter::wantsEndCode() const {
  return settings_.appendsEndCode && settings_.spatial.codecType == kMpeg4VideoType;
}

Status VideoWriter::appendEndCode(SampleReference64& sample) {
  // Another track may have written behind the sample since.
  if (output_.file.offset() != sample.dataOffset + sample.dataSize) {
    KV_TRY_ASSIGN(sample.dataOffset, output_.writeMediaData(lastSample_));
  }
  // The size grows only after the comparison above, which needs the sample's end without the code.
  sample.dataSize += sizeof kMpeg4EndCode;
  return output_.writeMediaData(kMpeg4EndCode).status();
}

}  // namespace kv
