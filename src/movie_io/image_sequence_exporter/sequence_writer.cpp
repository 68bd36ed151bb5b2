// The export proper: counting the frames, and handing each to the graphics exporter.
#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "host/arithmetic.h"
#include "host/media.h"
#include "host/std_compression.h"
#include "movie_io/common/video_decoder.h"
#include "movie_io/image_sequence_exporter/image_sequence_exporter.h"
#include "movie_io/image_sequence_exporter/sequence_names.h"

namespace kv {
namespace {

struct Timing {
  // Where frame `index` is asked for, given the one before it: where the source's next frame starts, or at a
  // rate of the exporter's own, where its slot shows the source, a client's procedure at the unit nearest to
  // the slot's start; none past the end.
  Result<std::optional<int64_t>> nextTime(uint32_t index, const ExportDataRequest& previous) const {
    if (frameRate == kEverySourceFrame) {
      if (sourceFrames->passed(index)) return std::optional<int64_t>();
      return std::optional(int64_t{previous.requestedTime} + std::max(previous.durationPerSample, 1));
    }
    return SlotRequestTime(source, FrameSlots::OfRate(frameRate, scale), index, end(), ClientTimes::Nearest);
  }

  std::optional<int64_t> end() const { return duration != 0 ? std::optional(duration) : std::nullopt; }

  // How far the frames have reached the source, for progress.
  int64_t reached(uint32_t frames, std::optional<int64_t> nextTime) const {
    if (frameRate == kEverySourceFrame) return nextTime.value_or(duration);
    return FrameSlots::OfRate(frameRate, scale).start(frames).value_or(INT32_MAX);
  }

  const ExportSourceRecord& source;
  Fixed frameRate;
  TimeScale scale;
  int64_t duration;  // 0 when the source does not tell
  // At the source's own times, where a movie's frames end.
  std::optional<SourceFrameStop> sourceFrames =
      frameRate == kEverySourceFrame ? std::optional<SourceFrameStop>(source) : std::nullopt;
};

// HostDivideFixed of two times, both halved as often as 32 bits need for the total; a whole for no total.
Fixed TimeRatio(int64_t time, int64_t total) {
  if (total <= 0) return kFixedOne;
  for (; total > INT32_MAX; total /= 2) time /= 2;
  return HostDivideFixed(SaturateToInt32(time), static_cast<Fixed>(total));
}

// Gives `use` each frame and its number, and answers how many there were. `prepare` is told each number
// before its frame is asked for, the number after the last one included.
template <class Prepare, class Use>
Result<uint32_t> ForEachFrame(const Timing& timing, Prepare prepare, Use use) {
  std::optional<int64_t> time = 0;
  if (timing.frameRate != kEverySourceFrame) {
    KV_TRY_ASSIGN(time, timing.nextTime(0, {}));
  }
  for (uint32_t count = 0; count < UINT32_MAX; ++count) {
    KV_TRY(prepare(count + 1));
    const Result<ExportDataRequest> sample = time ? timing.source.request(*time) : Status::EndOfData;
    if (sample.status() == Status::EndOfData) return count;
    KV_TRY(sample.status());
    KV_TRY_ASSIGN(time, timing.nextTime(count + 1, *sample));
    KV_TRY(use(*sample, count + 1, timing.reached(count + 1, time)));
  }
  return Status::BadParameter;
}

// Every slot that starts before the source's end, unless the last lies so near it that it shows nothing.
Result<uint32_t> CountSequenceFrames(const Timing& timing, const ProgressReport& progress) {
  if (timing.frameRate != kEverySourceFrame && timing.duration != 0) {
    const double frames =
        FixedToDouble(timing.frameRate) * static_cast<double>(timing.duration) / timing.scale;
    auto count = static_cast<uint32_t>(std::min<double>(std::ceil(frames), UINT32_MAX));
    if (count > 1) {
      KV_TRY_ASSIGN(const std::optional<int64_t> last, timing.nextTime(count - 1, {}));
      if (!last) --count;
    }
    return count;
  }
  // Over twice the duration, for the frames are read twice; not capped, as a source may run beyond it.
  return ForEachFrame(
      timing, [](uint32_t) { return Status::Ok; },
      [&](const ExportDataRequest&, uint32_t, int64_t reached) {
        return progress.update(TimeRatio(reached, 2 * timing.duration));
      });
}

// A graphics exporter takes every image on its own. So a key frame goes to it as it is, but a difference
// frame is first decoded here, on top of those before it.
class FrameWriter {
 public:
  FrameWriter(const ExportSourceRecord& source, ComponentInstance exporter)
      : source_(source), exporter_(exporter) {}

  Status write(const ExportDataRequest& sample, const DataRef& file) {
    KV_TRY(GraphicsExporterSetOutputDataRef(exporter_, file.handle, file.type));
    if (!(sample.sampleFlags & kSampleNotKey)) {
      keyTime_ = sample.requestedTime;
      decoder_.reset();
      return exportImage(sample.data, sample.dataSize, sample.description);
    }
    KV_TRY(decode(sample));
    OwnedHandle description;
    KV_TRY(HostMakeImageDescriptionForPixelMap(HostGetOffscreenWorldPixelMap(decoder_->world()),
                                               description.out()));
    return exportImage(PixelMapOf(decoder_->world()).baseAddress, ImageDescriptionOf(description).dataSize,
                       description);
  }

 private:
  Status exportImage(const uint8_t* data, uint32_t size, Handle description) const {
    KV_TRY(GraphicsExporterSetInputData(exporter_, data, size, description));
    return GraphicsExporterDoExport(exporter_, nullptr);
  }

  Status decode(const ExportDataRequest& sample) {
    if (decoder_) return decoder_->show(sample);
    decoder_.emplace(source_, 0, 0);
    if (keyTime_) KV_TRY(showFrameAt(*keyTime_));
    return showFrameAt(sample.requestedTime);
  }

  Status showFrameAt(TimeValue time) {
    KV_TRY_ASSIGN(const ExportDataRequest sample, source_.request(time));
    return decoder_->show(sample);
  }

  const ExportSourceRecord& source_;
  ComponentInstance exporter_;
  std::optional<TimeValue> keyTime_;
  std::optional<VideoDecoder> decoder_;  // from the first difference frame after a key frame on
};

}  // namespace

Status ExportImageSequence(ImageSequenceExportGlobals& globals, Handle dataRef, FourCC dataRefType) {
  if (!dataRef || dataRefType != kAliasDataRef) return Status::BadParameter;
  const ExportSourceRecord* newest = globals.newestSource(kVideoMedia);
  if (!newest) return Status::NoSuitableSource;
  const ExportSourceRecord source = *newest;

  ImageSequenceSettings& settings = globals.settings;
  if (settings.frameRate == kAskSourceForRate)
    settings.frameRate =
        source.property<TemporalSettings>(kTemporalSetting).value_or(TemporalSettings()).frameRate;
  if (settings.frameRate < 0) return Status::BadParameter;

  // A source is asked for its output size as well; the files take the size its frames have.
  for (const FourCC code : {kWidthProperty, kHeightProperty}) {
    Fixed unused = 0;
    Ignore(source.ask(code, &unused));
  }

  const std::optional<int64_t> duration = source.duration(source.timeScale);
  const Timing timing{source, settings.frameRate, source.timeScale,
                      std::clamp<int64_t>(duration.value_or(0), 0, INT32_MAX)};
  ProgressReport progress(globals.progress, ProgressOperation::Export);
  if (duration) progress.open();

  KV_TRY_ASSIGN(const OwnedComponent exporter, settings.openGraphicsExporter());
  std::string extension = GraphicsExporterExtension(exporter);
  KV_TRY_ASSIGN(SequenceFileName chosen, SplitSequenceFileName(dataRef, dataRefType));
  KV_TRY_ASSIGN(const uint32_t count, CountSequenceFrames(timing, progress));
  KV_TRY_ASSIGN(SequenceNaming naming, SequenceNaming::Of(std::move(chosen), std::move(extension), count,
                                                          settings.spaceBeforeNumber));

  // Each frame's file is named before the frame is asked for.
  const auto nameFile = [&](uint32_t number) { return naming.nameFrame(number); };
  FrameWriter writer(source, exporter);
  const auto exportFrame = [&](const ExportDataRequest& sample, uint32_t, int64_t reached) {
    KV_TRY(writer.write(sample, naming.frameDataRef()));
    return progress.update(std::min(TimeRatio(reached, timing.duration), kFixedOne));
  };
  return ForEachFrame(timing, nameFile, exportFrame).status();
}

}  // namespace kv
