// The matrix mixer, with one bus on each side.
#include "host/matrix_mixer.h"

#include <algorithm>
#include <map>

#include "host/audio_formats.h"
#include "host/routine_table.h"
#include "standin/audio/stream_formats.h"
#include "standin/component_manager/registry.h"

namespace kv::standin {
namespace {

// The most frames that one render may ask for, and the size of the input buffers: 4096 floats make
// 16384 bytes.
constexpr uint32_t kFramesPerSlice = 4096;
constexpr uint32_t kBusCount = 1;

struct MixerGlobals {
  // A level that was not set counts as 0, so a new mixer is silent until its levels are given.
  float level(uint32_t inputChannel, uint32_t outputChannel) const {
    const auto found = levels.find(MixerElement(inputChannel, outputChannel));
    return found == levels.end() ? 0 : found->second;
  }

  ComponentInstance self;
  AudioStreamFormat input;
  AudioStreamFormat output;
  MixerRenderCallback source;
  std::vector<std::pair<MixerListenerProc, RefCon>> errorListeners;
  // Holds the latest failure; a later successful render does not clear it.
  Status lastError = Status::Ok;
  // Its presence also marks the mixer as initialised: levels and rendering need it, while stream
  // formats can be set only before it.
  std::optional<AudioBuffers> inputBuffers;  // once initialised
  // Keyed by element, with the input channel in the upper 16 bits and the output channel in the
  // lower 16: 0x00010000 is input 1 to output 0.
  std::map<uint32_t, float> levels;
  std::vector<float> sum;
};

Status Initialize(MixerGlobals& mixer) {
  // A format of 0 means that no input format was set. The rates must agree because Mix adds sample
  // to sample and converts nothing.
  if (mixer.input.format == 0 || mixer.input.sampleRate != mixer.output.sampleRate) return Status::WrongFormat;
  mixer.inputBuffers.emplace(mixer.input, kFramesPerSlice * sizeof(float));
  return Status::Ok;
}

Status GetProperty(MixerGlobals& mixer, MixerProperty id, MixerScope scope, uint32_t, void* value, uint32_t* size) {
  switch (id) {
    case MixerProperty::StreamFormat:
      return AnswerBytes(MemoryOf(scope == MixerScope::Input ? mixer.input : mixer.output), size, value);
    case MixerProperty::BusCount:
      return AnswerBytes(MemoryOf(kBusCount), size, value);
    case MixerProperty::FramesPerSlice:
      return AnswerBytes(MemoryOf(kFramesPerSlice), size, value);
    case MixerProperty::LastRenderError:
      return AnswerBytes(MemoryOf(mixer.lastError), size, value);
    default:
      return Status::NoSuchProperty;
  }
}

Status SetProperty(MixerGlobals& mixer, MixerProperty id, MixerScope scope, uint32_t, const void* value,
                   uint32_t size) {
  const ByteSpan bytes(static_cast<const uint8_t*>(value), size);
  // The count is fixed, so setting it merely confirms the value 1.
  if (id == MixerProperty::BusCount) return ValueIn<uint32_t>(bytes) == kBusCount ? Status::Ok : Status::BadParameter;
  if (id == MixerProperty::RenderCallback) {
    // A value that does not read as a callback clears the source, so Mix then refuses to run.
    mixer.source = ValueIn<MixerRenderCallback>(bytes).value_or(MixerRenderCallback());
    return mixer.source.procedure ? Status::Ok : Status::BadParameter;
  }
  if (id != MixerProperty::StreamFormat) return Status::NoSuchProperty;
  // The input buffers were made for the format, and the levels were checked against its channels,
  // so neither side may change afterwards.
  if (mixer.inputBuffers) return Status::RefusedInThisState;
  const std::optional<AudioStreamFormat> format = ValueIn<AudioStreamFormat>(bytes);
  if (!format || !HostIsCanonicalStreamFormat(*format)) return Status::WrongFormat;
  (scope == MixerScope::Input ? mixer.input : mixer.output) = *format;
  return Status::Ok;
}

Status SetLevel(MixerGlobals& mixer, uint32_t element, float level) {
  if (!mixer.inputBuffers) return Status::RefusedInThisState;
  // A channel is valid if it exists on its side or is the special number for the level that
  // applies to every channel.
  const auto exists = [](uint32_t channel, const AudioStreamFormat& side) {
    return channel == kEveryMixerChannel || channel < side.channelsPerFrame;
  };
  if (!exists(element >> 16, mixer.input) || !exists(element & 0xFFFF, mixer.output)) return Status::BadParameter;
  mixer.levels[element] = level;
  return Status::Ok;
}

Status AddListener(MixerGlobals& mixer, MixerProperty id, MixerListenerProc procedure, RefCon refCon) {
  if (id != MixerProperty::LastRenderError || !procedure) return Status::Unsupported;
  mixer.errorListeners.emplace_back(procedure, refCon);
  return Status::Ok;
}

// Each channel has a buffer of its own, with four bytes for a frame: 512 frames need at least 2048
// bytes in every one.
bool Holds(const AudioBufferList& list, const AudioStreamFormat& format, uint32_t frames) {
  return list.count == format.channelsPerFrame && std::ranges::all_of(list.buffers(), [&](const AudioBuffer& buffer) {
           return buffer.data && buffer.byteSize >= frames * sizeof(float);
         });
}

Status Mix(MixerGlobals& mixer, uint32_t* flags, const AudioTimeStamp* time, uint32_t frames, AudioBufferList& output) {
  if (!mixer.inputBuffers || !mixer.source.procedure) return Status::RefusedInThisState;
  if (frames == 0 || frames > kFramesPerSlice || !Holds(output, mixer.output, frames)) return Status::BadParameter;
  AudioBufferList& input = *mixer.inputBuffers->restored();
  KV_TRY(mixer.source.procedure(mixer.source.refCon, flags, time, 0, frames, &input));
  // The source can change the list it is given, so its buffers are checked again before they are
  // read.
  if (!Holds(input, mixer.input, frames)) return Status::BadParameter;

  constexpr uint32_t kAll = kEveryMixerChannel;
  for (uint32_t out = 0; out < output.count; ++out) {
    // Starting from zeros makes an output channel that no input reaches silent, instead of leaving
    // old samples in its buffer.
    mixer.sum.assign(frames, 0);
    for (uint32_t in = 0; in < input.count; ++in) {
      // Four levels multiply: the overall one, the input's, the output's and that of the crossing.
      // With 1, 0.5, 1 and 0.5 the gain is 0.25. If one of them is unset, the product is 0 and the
      // input is skipped.
      const float gain = mixer.level(kAll, kAll) * mixer.level(in, kAll) * mixer.level(kAll, out) * mixer.level(in, out);
      if (gain == 0) continue;
      const auto* samples = reinterpret_cast<const float*>(input.buffers()[in].data);
      for (uint32_t i = 0; i < frames; ++i) mixer.sum[i] += gain * samples[i];
    }
    std::ranges::copy(MemoryOf(mixer.sum), output.buffers()[out].data);
    // Tells the caller how much was written, which may be less than the buffer holds.
    output.buffers()[out].byteSize = frames * sizeof(float);
  }
  return Status::Ok;
}

// Wraps Mix so that its failures, and a wrong bus or a null output, take the same path: the status
// is stored first, then the listeners are called, so that a listener asking for the last error
// gets this one.
Status Render(MixerGlobals& mixer, uint32_t* flags, const AudioTimeStamp* time, uint32_t bus, uint32_t frames,
              AudioBufferList* output) {
  const Status status = bus == 0 && output ? Mix(mixer, flags, time, frames, *output) : Status::BadParameter;
  if (status == Status::Ok) return status;
  mixer.lastError = status;
  for (const auto& [procedure, refCon] : mixer.errorListeners) {
    procedure(refCon, mixer.self, MixerProperty::LastRenderError, MixerScope::Global, 0);
  }
  return status;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<MixerGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<MixerGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<MixerGlobals>>,
    On<MatrixMixerInitialize, Initialize>,
    On<MatrixMixerGetProperty, GetProperty>,
    On<MatrixMixerSetProperty, SetProperty>,
    On<MatrixMixerSetLevel, SetLevel>,
    On<MatrixMixerAddPropertyListener, AddListener>,
    On<MatrixMixerRender, Render>);
// clang-format on

const BuiltInComponent kMixer(DispatchComponentCall<kRoutines>, {kMatrixMixer, "Matrix Mixer"});

}  // namespace
}  // namespace kv::standin
