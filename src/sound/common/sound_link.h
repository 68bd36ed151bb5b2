// What every sound component is: a link of a chain, with a source, the source's record that it is working
// through, and a record of its own. With the routines that links share.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "host/sound_components.h"
#include "shell/component.h"
#include "sound/common/linear_samples.h"

namespace kv::sound {

struct SoundLink {
  SoundDataRecord& output() { return outputRecord.data; }

  // Makes the source's next record the pending one. When none was pending, its flags, rate and channels
  // become the output's.
  Status fetch();

  // Whether the pending record has no samples to convert, or has them in the output's format already.
  bool needsNoConversion() { return pending->format == output().format || !pending->buffer; }

  // Both answer Ok.
  Status passPendingThrough(SoundDataRecord** result);
  Status handOut(const void* samples, size_t frames, SoundDataRecord** result);

  // Makes `requested` the output, or refuses it with the present one.
  Status answerOutputRequest(bool acceptable, const SoundDataRecord& requested, SoundDataRecord** actual);

  // For information codes that are not the link's own. UnknownSoundInfo without a source.
  Status askSource(SoundSourceId id, FourCC code, void* info);
  Status tellSource(SoundSourceId id, FourCC code, const void* info);

  ComponentInstance self;
  OwnedComponent source;
  SoundDataRecord* pending = nullptr;
  // Extended, though it keeps nothing there, because it takes its flags from records that may be.
  ExtendedSoundDataRecord outputRecord{.data = {}};
};

inline bool HasSupportedChannels(const SoundDataRecord& record) {
  return record.channels >= 1 && record.channels <= kMaxChannels;
}

Status SoundLinkSetSource(SoundLink& link, SoundSourceId id, ComponentInstance source);
Status SoundLinkGetSource(SoundLink& link, SoundSourceId id, ComponentInstance* source);
Status SoundLinkStopSource(SoundLink& link, int16_t count, SoundSourceId* sources);
Status SoundLinkPlaySourceBuffer(SoundLink& link, SoundSourceId id, SoundParameterBlock* block,
                                 uint32_t actions);

// Walks a 'wave' list in order up to its terminator, each 'enda' atom setting the byte order as it is met.
// The first atom that is wrong ends the walk and decides the answer: one shorter than its head (BadAtom), or
// a 'frma' that names another format than `format` (WrongFormat). Atoms before it have taken effect.
Status ReadWaveByteOrder(const void* firstAtom, FourCC format, std::endian& order);

// Answers a request for information with a copy of `value`.
template <class T>
Status AnswerInfo(void* info, const T& value) {
  if (!info) return Status::BadParameter;
  *static_cast<T*>(info) = value;
  return Status::Ok;
}

// The rest of the routine table of the thirteen template codecs.
// clang-format off
inline constexpr auto kTemplateCodecRoutines = RoutineGroup(
    On<ComponentVersion, ReturnVersion<0x00010113>>,
    On<SoundComponentGetSource, SoundLinkGetSource>,
    On<SoundComponentPlaySourceBuffer, SoundLinkPlaySourceBuffer>,
    Refuse<INT16_MIN, 255>,
    DelegateTo<&SoundLink::source>);
// clang-format on

}  // namespace kv::sound
