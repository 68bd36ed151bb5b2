// The sequence calls of the image component: they turn the settings into what a FrameSequence needs.
#include "settings/image/std_compression.h"

namespace kv {
namespace {

using Globals = StdCompressionGlobals;

// In milliseconds, 1000 / 12 rounded down.
constexpr int32_t kFallbackFrameDuration = 83;  // 12 frames per second

// Does nothing when the target already has spatial and temporal settings. Otherwise it makes
// defaults from the source and then requests settings with the source as the test image. The test
// image is cleared before the answer is returned, so a refused request leaves no source behind
// either.
Status EnsureSequenceSettings(Globals& globals, PixelMapHandle source) {
  if (!LacksSettings(globals.target, true)) return Status::Ok;
  KV_TRY(DefaultPixelMapSettings(globals, source, 1));
  Ignore(globals.testImage.setPixelMap(source, nullptr, 0));
  const Status answer = StdCompressionRequestSequenceSettings(globals.self);
  Ignore(globals.testImage.setPixelMap(nullptr, nullptr, 0));
  return answer;
}

// Read for each frame, since a client may change them while the sequence runs. None without a limit.
Result<std::optional<DataRateParams>> ReadDataRate(ComponentInstance settings) {
  const DataRateSettings limit = SettingOr(settings, kDataRateSetting);
  if (limit.bytesPerSecond == 0) return std::optional<DataRateParams>();
  // Needed only with a limit; failing to get it fails the frame.
  KV_TRY_ASSIGN(const TemporalSettings temporal, GetSetting(settings, kTemporalSetting));

  // The client's own duration wins, then the one from the frame rate. With both at 0 the result is
  // 83.
  int32_t duration = limit.frameDuration;
  if (duration <= 0)
    duration = temporal.frameRate > 0 ? FrameDurationAt(temporal.frameRate) : kFallbackFrameDuration;
  return std::optional(DataRateParams{limit.bytesPerSecond, 0, duration, temporal.keyFrameRate,
                                      limit.minSpatialQuality, limit.minTemporalQuality});
}

// A null record, a null procedure and a procedure of -1 all ask for a synchronous frame.
CodecCompletion ClientCompletion(const CodecCompletion* completion) {
  return completion && ToWord<CodecCompletionProc>(completion->proc) != ~Slot{0} ? *completion
                                                                                 : CodecCompletion{};
}

}  // namespace

// Only one sequence runs at a time: a second call is refused until EndSequence. A null part means
// the whole source.
Status BeginSequence(Globals& globals, PixelMapHandle source, const Rect* part, Handle* description) {
  if (description) *description = nullptr;
  if (globals.sequence || !source) return Status::BadParameter;
  KV_TRY(EnsureSequenceSettings(globals, source));
  // Read only now, since the request above may just have created or changed them.
  KV_TRY_ASSIGN(const SpatialSettings spatial, GetSetting(globals.target, kSpatialSetting));
  KV_TRY_ASSIGN(const TemporalSettings temporal, GetSetting(globals.target, kTemporalSetting));
  KV_TRY_ASSIGN(ConfiguredCodec codec,
                ConfiguredCodec::From(globals.target, ChosenCompressor(globals.target, spatial)));

  auto sequence = std::make_unique<FrameSequence>(std::move(codec));
  KV_TRY(sequence->begin({source, part ? *part : RecordOf<PixelMapRecord>(source).bounds, spatial, temporal,
                          globals.colorTable, globals.compressionFlags, globals.progressForHost()}));
  // Nothing is handed out or kept before begin has succeeded, so after a failure globals.sequence
  // is still empty and the client can try again.
  if (description) *description = sequence->description();
  globals.sequence = std::move(sequence);
  return Status::Ok;
}

Status CompressFrame(Globals& globals, PixelMapHandle source, const Rect* part, Handle* data, int32_t* size,
                     int16_t* notSync) {
  return CompressFrameAsync(globals, source, part, data, size, notSync, nullptr);
}

Status CompressFrameAsync(Globals& globals, PixelMapHandle source, const Rect* part, Handle* data,
                          int32_t* size, int16_t* notSync, const CodecCompletion* completion) {
  // Checked before the pending frame is touched, since all three outputs are written below.
  if (!data || !size || !notSync) return Status::BadParameter;
  // First, because the pending frame may well have the same outputs.
  if (globals.sequence) globals.sequence->finishPendingFrame();
  *data = nullptr;
  *size = 0;
  *notSync = 0;
  // Comes after the pending frame is finished and the outputs are cleared, so a call with a null
  // source still does both.
  if (!source || !globals.sequence) return Status::BadParameter;

  KV_TRY_ASSIGN(const std::optional<DataRateParams> rate, ReadDataRate(globals.target));
  // The two flag fields are distinct: compressionFlags is passed on whole, while compressFlags
  // only supplies the bit for dropping identical frames.
  return globals.sequence->compress(
      {.source = source,
       .rect = part ? *part : RecordOf<PixelMapRecord>(source).bounds,
       .compressionFlags = globals.compressionFlags,
       .dropIfIdentical = (globals.compressFlags & kDropIdenticalFrames) != 0,
       .similarityThreshold = SettingOr(globals.target, kKeyFrameSimilaritySetting),
       .rate = rate,
       .completion = ClientCompletion(completion),
       .dataOut = data,
       .sizeOut = size,
       .notSyncOut = notSync});
}

// Without a sequence there is nothing to do, which is not an error.
Status RunDeferredWork(Globals& globals) {
  if (globals.sequence) globals.sequence->runDeferredWork();
  return Status::Ok;
}

// Destroys the sequence, after which BeginSequence is accepted again. Calling it without one is
// harmless.
Status EndSequence(Globals& globals) {
  globals.sequence.reset();
  return Status::Ok;
}

}  // namespace kv
