// The DV audio decompressor: the sound of one whole DV frame for each call.
#include <algorithm>
#include <array>

#include "host/system.h"
#include "sound/common/sound_decompressor.h"
#include "sound/dv_audio/dv_audio_decoder.h"

namespace kv::sound {
namespace {

constexpr uint16_t kOutputChannels = 2;

// Until a client says otherwise, a packet is a quarter of a 525/60 frame at 32 kHz.
constexpr BlockGeometry kDefaultPacket{.frames = 267, .bytes = 30000, .channels = 1};

struct DvAudioDecoderGlobals : SoundDecompressor {
  OwnedMutex mutex;  // keeps the information from changing within a frame
  SoundCompressionInfo info;
  std::array<int16_t, kMaxDvAudioFrames * kOutputChannels> samples;
};

Status DvAudioOpen(ComponentInstance self) {
  KV_TRY_ASSIGN(auto* globals, NewInstanceStorage<DvAudioDecoderGlobals>(self));
  globals->mutex.reset(HostCreateMutex());
  if (!globals->mutex) return Status::OutOfMemory;
  globals->produceWords();
  const bool variable = DescribeComponent(self).subtype == kVariableDvAudioFormat;
  globals->info = BlockCompressionInfo(variable ? kVariableDvAudioFormat : kDvAudioFormat, kDefaultPacket);
  if (variable) globals->info.compressionID = kSoundVariablePackets;
  return Status::Ok;
}

// Empties a source that is known to hold fewer bytes, and answers whether it did.
bool DropIfShorterThan(SoundDataRecord& source, size_t bytes) {
  ExtendedSoundDataRecord* sized = WithBufferSize(&source);
  if (!sized || sized->bufferSize >= bytes) return false;
  sized->bufferSize = 0;
  source.sampleCount = 0;
  return true;
}

void ConsumeFrame(SoundDataRecord& source, const DvFrameInfo& frame, uint32_t silentFrames) {
  uint32_t nominal = frame.sound ? frame.sound->nominalFrames : silentFrames;
  if (ExtendedSoundDataRecord* sized = WithBufferSize(&source)) {
    sized->bufferSize -= static_cast<uint32_t>(frame.bytes());
  } else if (!frame.sound) {
    // The count is then all that guards the end of the buffer, so it must not outlast the bytes.
    nominal = std::max(nominal, frame.mostNominalFrames());
  }
  source.buffer += frame.bytes();
  source.sampleCount -= std::min<uint32_t>(nominal, source.sampleCount);

  // At this rate the count runs one sample over now and then, which does not stand for another DV frame.
  const bool mayLeaveOne = frame.sound && frame.sound->rate == 44100 && !frame.is625;
  if (mayLeaveOne && source.sampleCount == 1) source.sampleCount = 0;
  if (source.sampleCount != 0) DropIfShorterThan(source, frame.bytes());
}

// Answers the frames of sound made.
size_t DecodeNextFrame(DvAudioDecoderGlobals& globals, SoundDataRecord& source) {
  if (DropIfShorterThan(source, kMinDvFrameBytes)) return 0;
  const DvFrameInfo frame = ReadDvFrameInfo(source.buffer);
  if (DropIfShorterThan(source, frame.bytes())) return 0;

  const uint32_t silentFrames = std::min<uint32_t>(globals.info.samplesPerPacket, kMaxDvAudioFrames);
  if (frame.sound) {
    DecodeDvSound(source.buffer, frame.layout(), *frame.sound, globals.samples.data());
  } else {
    globals.samples.fill(0);
  }
  ConsumeFrame(source, frame, silentFrames);
  return frame.sound ? frame.sound->frames : silentFrames;
}

Status DvAudioGetSourceData(DvAudioDecoderGlobals& globals, SoundDataRecord** result) {
  if (!result) return Status::BadParameter;
  const MutexLock lock(globals.mutex);
  KV_TRY_ASSIGN(const bool coded, globals.fetchCodedSamples());
  if (!coded) {
    globals.output().sampleCount = 0;
    return globals.passPendingThrough(result);
  }
  globals.output().channels = kOutputChannels;
  return globals.handOut(globals.samples.data(), DecodeNextFrame(globals, *globals.pending), result);
}

Status DvAudioGetInfo(DvAudioDecoderGlobals& globals, SoundSourceId id, FourCC code, void* info) {
  if (code != kSoundInfoCompression) return SoundComponentGetInfo(globals.source, id, code, info);
  return AnswerInfo(info, globals.info);
}

Status DvAudioSetInfo(DvAudioDecoderGlobals& globals, SoundSourceId id, FourCC code, const void* info) {
  if (code != kSoundInfoCompression) return SoundComponentSetInfo(globals.source, id, code, info);
  if (!info) return Status::BadParameter;
  const MutexLock lock(globals.mutex);
  globals.info = *static_cast<const SoundCompressionInfo*>(info);
  if (globals.info.recordSize > sizeof globals.info) globals.info.recordSize = sizeof globals.info;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<DvAudioDecoderGlobals>(
    On<ComponentOpen, DvAudioOpen>,
    On<ComponentClose, CloseFreeInstanceStorage<DvAudioDecoderGlobals>>,
    On<SoundComponentGetSourceData, DvAudioGetSourceData>,
    On<SoundComponentSetOutput, DecompressorSetWordOutput>,
    On<SoundComponentGetInfo, DvAudioGetInfo>,
    On<SoundComponentSetInfo, DvAudioSetInfo>,
    kBlockDecompressorRoutines);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(DVCSoundComponentDispatch, kRoutines);

}  // namespace kv::sound
