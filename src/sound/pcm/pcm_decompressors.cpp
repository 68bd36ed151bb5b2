// The decompressors of 32-bit and 64-bit floats and of 24-bit and 32-bit integers.
#include <algorithm>
#include <array>

#include "host/system.h"
#include "sound/common/codec_storage.h"
#include "sound/common/sound_decompressor.h"
#include "sound/pcm/pcm_byte_order.h"

namespace kv::sound {
namespace {

constexpr size_t kBufferFrames = 1024;

// The state of one open decompressor. PcmOpen fixes the format, PcmSetOutput the buffer size and
// sample width, and PcmSetInfo the byte order and scaling; PcmGetSourceData brings them together
// for each buffer.
struct PcmDecompressorGlobals : SoundDecompressor {
  // Treats one frame as a block, so that takeBlocks can count in frames: 24-bit stereo gives 3 * 2
  // = 6 bytes. It relies on channels having been set from the pending record first.
  BlockGeometry frameGeometry() const {
    return {
        .frames = 1, .bytes = static_cast<uint16_t>(SampleBytes(format) * channels), .channels = channels};
  }

  Handle storage = nullptr;
  PcmFormat format;
  // What 'cmfa' tells: one packet of the format at open, of all the first record's channels after it.
  SoundCompressionInfo inputInfo;
  uint16_t channels = 1;
  // Stays at or below kBufferFrames, which is what keeps decoding within the samples array.
  size_t capacity = kBufferFrames;  // frames of one output buffer
  OwnedMutex mutex;                 // keeps the two settings from changing within a buffer
  std::endian order = std::endian::big;
  FloatSampleScaling scaling;
  std::array<uint8_t, kBufferFrames * kMaxChannels * sizeof(int16_t)> samples;
};

template <PcmFormat Format>
Status PcmOpen(ComponentInstance self) {
  // The storage is made first, as everything after it is written there. The mutex comes last, and
  // without it the open fails, since decoding and the setters both lock it.
  KV_TRY_ASSIGN(auto* globals, NewCodecStorage<PcmDecompressorGlobals>(self));
  globals->format = Format;
  const auto sampleBytes = static_cast<uint16_t>(SampleBytes(Format));
  globals->inputInfo = {.format = static_cast<FourCC>(Format),
                        .compressionID = kSoundFixedPackets,
                        .samplesPerPacket = 1,
                        .bytesPerPacket = sampleBytes,
                        .bytesPerFrame = sampleBytes,
                        .bytesPerSample = 2};
  globals->produceWords();
  globals->mutex.reset(HostCreateMutex());
  return globals->mutex ? Status::Ok : Status::OutOfMemory;
}

template <PcmFormat Format>
Status PcmGetSourceData(PcmDecompressorGlobals& globals, SoundDataRecord** result) {
  if (!result) return Status::BadParameter;
  // Has to be read before the fetch, which can make a record pending.
  const bool first = !globals.pending;
  KV_TRY_ASSIGN(const bool coded, globals.fetchCodedSamples());
  // Until now bytesPerFrame held the size of one sample, as the channel count was not known at
  // open. For stereo 64-bit floats it becomes 8 * 2 = 16, while bytesPerPacket stays 8.
  if (first)
    globals.inputInfo.bytesPerFrame =
        static_cast<uint16_t>(globals.inputInfo.bytesPerPacket * globals.pending->channels);
  globals.output().flags &= ~kSoundRecordExtended;
  if (!coded) return globals.passPendingThrough(result);
  // The samples array has room for kMaxChannels channels, so the count is checked before it sizes
  // anything.
  if (!HasSupportedChannels(*globals.pending)) return Status::BadParameter;

  globals.channels = globals.pending->channels;
  const auto frames = globals.takeBlocks(globals.frameGeometry(), globals.capacity, globals.wantsEndFirst);
  const SampleWidth width = globals.output().sampleSize == 8 ? SampleWidth::Byte : SampleWidth::Word;
  // Taken only after the source has been asked for data, so a setter does not wait for that. It is
  // held through the decoding, which gives the whole buffer one byte order and one scaling.
  const MutexLock lock(globals.mutex);
  PcmCoding<Format>::Decode(frames.data, globals.order, {globals.scaling.fullScale, globals.scaling.offset},
                            frames.count * globals.channels, globals.samples.data(), width);
  return globals.handOut(globals.samples.data(), frames.count, result);
}

Status PcmSetOutput(PcmDecompressorGlobals& globals, const SoundDataRecord* requested,
                    SoundDataRecord** actual) {
  if (!requested) return Status::BadParameter;
  // A request for 256 frames is kept and one for 4000 is cut to 1024, as the samples array holds
  // no more.
  globals.capacity = std::min<size_t>(requested->sampleCount, kBufferFrames);
  return globals.acceptBytesOrWords(*requested, actual);
}

Status PcmGetInfo(PcmDecompressorGlobals& globals, SoundSourceId id, FourCC code, void* info) {
  if (code == kSoundInfoCompression) return AnswerInfo(info, globals.inputInfo);
  if (code == kSoundInfoWaveList) return GetByteOrderList(globals.format, globals.order, info);
  // The integer formats have no scaling, so for them this code goes on to the source like any
  // other unknown one.
  if (code == kSoundInfoFloatScaling && IsFloat(globals.format)) return AnswerInfo(info, globals.scaling);
  return globals.askSource(id, code, info);
}

Status PcmSetInfo(PcmDecompressorGlobals& globals, SoundSourceId id, FourCC code, const void* info) {
  if (code == kSoundInfoWaveList) {
    // Waits for a buffer that is being decoded, so the new order starts with the next one.
    const MutexLock lock(globals.mutex);
    return ReadByteOrderList(globals.format, info, globals.order);
  }
  if (code == kSoundInfoFloatScaling && IsFloat(globals.format)) {
    if (!info) return Status::BadParameter;
    const MutexLock lock(globals.mutex);
    // The whole record is replaced under the lock, so no buffer is decoded with a new offset and
    // an old full scale.
    globals.scaling = *static_cast<const FloatSampleScaling*>(info);
    return Status::Ok;
  }
  return globals.tellSource(id, code, info);
}

// clang-format off
template <PcmFormat Format>
constexpr DispatchRangeTable kRoutines = RoutineTable<PcmDecompressorGlobals>(
    On<ComponentOpen, PcmOpen<Format>>,
    On<ComponentClose, CloseCodecStorage<PcmDecompressorGlobals>>,
    On<SoundComponentSetSource, DecompressorSetSource>,
    On<SoundComponentGetSourceData, PcmGetSourceData<Format>>,
    On<SoundComponentSetOutput, PcmSetOutput>,
    On<SoundComponentGetInfo, PcmGetInfo>,
    On<SoundComponentSetInfo, PcmSetInfo>,
    On<SoundComponentStopSource, SoundLinkStopSource>,
    kTemplateCodecRoutines);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(Float32DecompDispatch, kRoutines<PcmFormat::Float32>);
KV_EXPORT_COMPONENT(Float64DecompDispatch, kRoutines<PcmFormat::Float64>);
KV_EXPORT_COMPONENT(Integer24DecompDispatch, kRoutines<PcmFormat::Integer24>);
KV_EXPORT_COMPONENT(Integer32DecompDispatch, kRoutines<PcmFormat::Integer32>);

}  // namespace kv::sound
