// The host's matrix mixer: a component that mixes canonical sound of some channels into some others. What an
// input adds to an output is scaled by four levels, all 0 at first: the master's, the input's, the output's and
// that of their crosspoint.
#pragma once

#include <cstdint>

#include "host/audio_buffers.h"
#include "host/components.h"

namespace kv {

inline constexpr ComponentMatchRecord kMatrixMixer{"aumx"_4cc, "mxmx"_4cc, kMakerCode};

enum class MixerScope : uint32_t { Global, Input, Output };

enum class MixerProperty : uint32_t {
  StreamFormat = 8,      // AudioStreamFormat, of the input or the output
  BusCount = 11,         // uint32_t, of the input or the output; always 1
  FramesPerSlice = 14,   // uint32_t: the most that one render may ask for
  LastRenderError = 22,  // Status; read only, and announced to listeners
  RenderCallback = 23,   // MixerRenderCallback
};

struct AudioTimeStamp {
  double sampleTime = 0;
};

// Fills the list's buffers with `frames` frames of input, or points them at its own.
using MixerRenderProc = Status (*)(RefCon, uint32_t* flags, const AudioTimeStamp*, uint32_t bus, uint32_t frames,
                                   AudioBufferList*);
using MixerListenerProc = void (*)(RefCon, ComponentInstance mixer, MixerProperty, MixerScope, uint32_t element);

struct MixerRenderCallback {
  MixerRenderProc procedure = nullptr;
  RefCon refCon = nullptr;
};

// With this for the output, an element is the input's own level, and the other way round.
inline constexpr uint32_t kEveryMixerChannel = 0xFFFF;

constexpr uint32_t MixerElement(uint32_t input, uint32_t output) {
  return input << 16 | output;
}

inline constexpr uint32_t kMixerMasterElement = MixerElement(kEveryMixerChannel, kEveryMixerChannel);

// clang-format off
// Needs both formats, and fixes them. Levels and renders come after it.
inline constexpr ComponentCall<1, Status()> MatrixMixerInitialize;
inline constexpr ComponentCall<4, Status(MixerProperty, MixerScope, uint32_t element, void* value, uint32_t* size)> MatrixMixerGetProperty;
inline constexpr ComponentCall<5, Status(MixerProperty, MixerScope, uint32_t element, const void* value, uint32_t size)> MatrixMixerSetProperty;
inline constexpr ComponentCall<7, Status(uint32_t element, float level)> MatrixMixerSetLevel;
inline constexpr ComponentCall<10, Status(MixerProperty, MixerListenerProc, RefCon)> MatrixMixerAddPropertyListener;
// The buffers' sizes become what they hold.
inline constexpr ComponentCall<14, Status(uint32_t* flags, const AudioTimeStamp*, uint32_t bus, uint32_t frames, AudioBufferList*)> MatrixMixerRender;
// clang-format on

template <class T>
Status SetMixerProperty(ComponentInstance mixer, MixerProperty id, MixerScope scope, const T& value) {
  return MatrixMixerSetProperty(mixer, id, scope, 0, &value, sizeof value);
}

}  // namespace kv
