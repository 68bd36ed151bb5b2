/*
 * Runs a sound codec that pulls its input, for callers that want to push theirs. A small feed
 * component stands at the start of the chain and hands the codec a record that lives in the feed's
 * own storage. Connect sets up the output, then the feed, and keeps a pointer to that record. Each
 * run fills the record, pulls buffers until the codec has no more, and reads from the same record
 * how far the codec got.
 */
#include "standin/sound/codec_stage.h"

#include <algorithm>

#include "host/routine_table.h"
#include "standin/component_manager/registry.h"

namespace kv::standin {
namespace {

constexpr ComponentMatchRecord kFeed{"sift"_4cc, "feed"_4cc, kMakerCode};

// The start of a chain: it hands out the same record every time.
struct FeedGlobals {
  ComponentInstance self;
  ExtendedSoundDataRecord record;
};

// Gives out the record itself, not a copy, so what the codec consumes shows up where run looks for
// it.
Status FeedGetSourceData(FeedGlobals& globals, SoundDataRecord** result) {
  *result = &globals.record.data;
  return Status::Ok;
}

template <Status Result>
Status Answer() {
  return Result;
}

// clang-format off
constexpr auto kFeedRoutines = RoutineTable<FeedGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<FeedGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<FeedGlobals>>,
    On<SoundComponentGetSourceData, FeedGetSourceData>,
    On<SoundComponentSetOutput, Answer<Status::Ok>>,
    On<SoundComponentStopSource, Answer<Status::Ok>>,
    On<SoundComponentPlaySourceBuffer, Answer<Status::Ok>>,
    On<SoundComponentGetInfo, Answer<Status::UnknownSoundInfo>>,
    On<SoundComponentSetInfo, Answer<Status::UnknownSoundInfo>>);
// clang-format on

const BuiltInComponent kFeedComponent(DispatchComponentCall<kFeedRoutines>, {kFeed, "Sound feed"});

}  // namespace

Result<SoundCompressionInfo> CompressionInfoOf(ComponentInstance codec, uint16_t channels) {
  SoundCompressionInfo info;
  KV_TRY(SoundComponentGetInfo(codec, nullptr, kSoundInfoCompression, &info));
  if (IsDvAudio(info.format)) return info;  // its packets hold all the channels
  // Takes the larger of the codec's own figure and the packet size times the channels: 34 bytes a
  // packet make 68 for stereo.
  const int frameBytes = std::max<int>(info.bytesPerFrame, info.bytesPerPacket * channels);
  if (info.samplesPerPacket == 0 || frameBytes == 0 || frameBytes > UINT16_MAX) return Status::BadParameter;
  info.bytesPerFrame = static_cast<uint16_t>(frameBytes);
  return info;
}

Result<CodecStage> CodecStage::Connect(OwnedComponent codec, const SoundDataRecord& input,
                                       SoundDataRecord output) {
  output.sampleCount = INT16_MAX;  // as many frames at a time as the codec likes
  SoundDataRecord* actual = nullptr;
  KV_TRY(SoundComponentSetOutput(codec, &output, &actual));

  KV_TRY_ASSIGN(OwnedComponent feed, OpenDefault(kFeed.type, kFeed.subtype));
  // This reference stays good after the feed is handed over and the stage is moved, because the
  // record is in the component's storage.
  ExtendedSoundDataRecord& record = static_cast<FeedGlobals*>(HostGetComponentInstanceStorage(feed))->record;
  record.data = input;
  record.data.flags = kSoundNotRealTime | kSoundRecordExtended;
  // Tells the codec that the size in bytes counts, and not just the number of frames.
  record.extendedFlags = kSoundBufferSizeValid;
  KV_TRY(SoundComponentSetSource(codec, nullptr, feed.release()));
  return CodecStage(std::move(codec), &record);
}

Status CodecStage::restart() {
  KV_TRY(SoundComponentStopSource(codec_, 0, nullptr));
  return SoundComponentPlaySourceBuffer(codec_, nullptr, nullptr, 0);
}

Result<size_t> CodecStage::run(ByteSpan bytes, uint32_t frames, const Sink& sink) {
  feed_->data.buffer = bytes.data();
  feed_->data.sampleCount = frames;
  feed_->bufferSize = static_cast<uint32_t>(bytes.size());
  for (;;) {
    SoundDataRecord* made = nullptr;
    KV_TRY(SoundComponentGetSourceData(codec_, &made));
    // Getting the feed's own record back means that the codec made nothing new. Without this test
    // the raw input would go to the sink.
    if (!made || made == &feed_->data || made->sampleCount == 0) break;
    KV_TRY(sink(*made));
  }
  // The codec moves the buffer pointer on as it reads. If it took 960 of 1000 bytes, the caller
  // must offer the last 40 again.
  return static_cast<size_t>(feed_->data.buffer - bytes.data());
}

}  // namespace kv::standin
