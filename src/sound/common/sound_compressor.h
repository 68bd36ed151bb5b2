// The template of the sound compressors. It pulls linear samples, carries the frames of a packet that is
// split between two source buffers, and has a coder turn whole packets into its format:
//
//   struct Coder : BasicSoundCoder {
//     static constexpr PacketFormat kFormat{...};
//     void encode(const LinearFrames& input, uint8_t* packets);
//   };
//   KV_EXPORT_COMPONENT(EntryName, kSoundCompressorRoutines<Coder>);
#pragma once

#include <algorithm>
#include <array>
#include <optional>

#include "sound/common/codec_storage.h"
#include "sound/common/sound_link.h"

namespace kv::sound {

struct PacketFormat {
  FourCC code;
  uint16_t frames = 1;
  uint16_t bytes = 1;  // of one channel
  SampleWidth input = SampleWidth::Word;
  bool takesEitherWidth = false;  // the output record's sample size then chooses
  int16_t compressionID = kSoundFixedPackets;
};

struct LinearFrames {
  size_t sampleCount() const { return frames * channels; }

  const uint8_t* samples;
  size_t frames;
  size_t channels;
  SampleWidth width;
};

// What a coder without state or settings does.
struct BasicSoundCoder {
  void restart() {}

  // None for a code that is not the coder's own.
  std::optional<Status> getInfo(FourCC, void*) { return std::nullopt; }
  std::optional<Status> setInfo(ComponentInstance, FourCC, const void*) { return std::nullopt; }
};

// The frames of one output buffer.
constexpr size_t BufferFramesOf(const PacketFormat& format) {
  return 1024 / format.frames * format.frames;
}

// BadParameter unless the record holds one or two channels of linear samples of this width, as the host
// describes its format.
Status CheckLinearSource(const SoundDataRecord& record, SampleWidth width);

// What the host tells of the source's format, asked once for the first record after a fresh start.
struct LinearSourceInfo {
  // Asks the host.
  Status describe(const SoundDataRecord& first);

  // BadParameter unless the record holds one or two channels of linear samples of this width, in the format
  // and sample size that the host described: the samples are read by that description.
  Status check(const SoundDataRecord& record, SampleWidth width) const;

  SoundCompressionInfo info;
  FourCC format = 0;
  uint16_t sampleSize = 0;
};

// Leaves the bytes per frame to the caller, who knows the channels.
Status AnswerPacketFormat(const PacketFormat& format, SoundCompressionInfo* info);

template <class Coder>
class SoundCodecGlobals : public SoundLink {
 public:
  SoundCodecGlobals() {
    output().format = kFormat.code;
    output().sampleSize = 8 * SampleBytes(kFormat.input);
  }

  static Status GetSourceData(SoundCodecGlobals& globals, SoundDataRecord** result) {
    if (!result) return Status::BadParameter;
    if (!globals.pending) {
      KV_TRY(globals.fetch());
      KV_TRY(globals.input_.describe(*globals.pending));
    }
    if (globals.needsNoConversion()) return globals.passPendingThrough(result);
    KV_TRY(globals.fillBuffer());
    return globals.handOut(globals.packets_.data(), globals.produced_, result);
  }

  static Status SetOutput(SoundCodecGlobals& globals, const SoundDataRecord* requested,
                          SoundDataRecord** actual) {
    if (!requested) return Status::BadParameter;
    return globals.answerOutputRequest(requested->format == kFormat.code, *requested, actual);
  }

  static Status GetInfo(SoundCodecGlobals& globals, SoundSourceId id, FourCC code, void* info) {
    if (code == kSoundInfoCompression) {
      return AnswerPacketFormat(kFormat, static_cast<SoundCompressionInfo*>(info));
    }
    const std::optional<Status> answer = globals.coder_.getInfo(code, info);
    return answer ? *answer : globals.askSource(id, code, info);
  }

  static Status SetInfo(SoundCodecGlobals& globals, SoundSourceId id, FourCC code, const void* info) {
    const std::optional<Status> answer = globals.coder_.setInfo(globals.self, code, info);
    return answer ? *answer : globals.tellSource(id, code, info);
  }

  static Status StopSource(SoundCodecGlobals& globals, int16_t count, SoundSourceId* sources) {
    globals.carried_ = 0;
    globals.coder_.restart();
    return SoundLinkStopSource(globals, count, sources);
  }

  Handle storage = nullptr;

 private:
  static constexpr PacketFormat kFormat = Coder::kFormat;
  static constexpr size_t kBufferFrames = BufferFramesOf(kFormat);

  SampleWidth inputWidth() {
    if (!kFormat.takesEitherWidth) return kFormat.input;
    return output().sampleSize == 8 ? SampleWidth::Byte : SampleWidth::Word;
  }

  size_t inputFrameBytes() { return channels_ * SampleBytes(inputWidth()); }

  // Ends after the first run of whole packets, or when the source has nothing to convert.
  Status fillBuffer() {
    produced_ = 0;
    while (produced_ < kBufferFrames) {
      if (pending->sampleCount == 0) KV_TRY(fetch());
      if (pending->sampleCount == 0 || needsNoConversion()) break;
      KV_TRY(adoptPendingLayout());
      if (carried_ == 0 && pending->sampleCount >= kFormat.frames) {
        const size_t frames = std::min<size_t>(kBufferFrames - produced_, pending->sampleCount);
        const size_t whole = frames - frames % kFormat.frames;
        encode(take(whole), whole);
        break;
      }
      carry();
    }
    return Status::Ok;
  }

  // The channels cannot change within a packet or a buffer.
  Status adoptPendingLayout() {
    KV_TRY(input_.check(*pending, inputWidth()));
    if (pending->channels != channels_ && carried_ + produced_ > 0) return Status::BadParameter;
    output().channels = channels_ = pending->channels;
    return Status::Ok;
  }

  const uint8_t* take(size_t frames) {
    pending->sampleCount -= static_cast<uint32_t>(frames);
    return std::exchange(pending->buffer, pending->buffer + frames * inputFrameBytes());
  }

  void carry() {
    const size_t frames = std::min<size_t>(kFormat.frames - carried_, pending->sampleCount);
    std::copy_n(take(frames), frames * inputFrameBytes(), &carry_[carried_ * inputFrameBytes()]);
    carried_ += frames;
    if (carried_ == kFormat.frames) encode(carry_.data(), std::exchange(carried_, 0));
  }

  void encode(const uint8_t* samples, size_t frames) {
    coder_.encode({samples, frames, channels_, inputWidth()},
                  &packets_[produced_ / kFormat.frames * kFormat.bytes * channels_]);
    produced_ += frames;
  }

  Coder coder_;
  LinearSourceInfo input_;
  uint16_t channels_ = 0;
  size_t carried_ = 0;   // frames
  size_t produced_ = 0;  // frames
  std::array<uint8_t, kFormat.frames * kMaxChannels * sizeof(int16_t)> carry_;
  std::array<uint8_t, kBufferFrames / kFormat.frames * kFormat.bytes * kMaxChannels> packets_;
};

// clang-format off
template <class Coder, class Globals = SoundCodecGlobals<Coder>>
inline constexpr DispatchRangeTable kSoundCompressorRoutines = RoutineTable<Globals>(
    On<ComponentOpen, OpenCodecStorage<Globals>>,
    On<ComponentClose, CloseCodecStorage<Globals>>,
    On<SoundComponentSetSource, SoundLinkSetSource>,
    On<SoundComponentGetSourceData, Globals::GetSourceData>,
    On<SoundComponentSetOutput, Globals::SetOutput>,
    On<SoundComponentGetInfo, Globals::GetInfo>,
    On<SoundComponentSetInfo, Globals::SetInfo>,
    On<SoundComponentStopSource, Globals::StopSource>,
    kTemplateCodecRoutines);
// clang-format on

}  // namespace kv::sound
