#include "sound/common/sound_link.h"

#include <utility>

#include "base/byte_reader.h"
#include "host/wave_list.h"

namespace kv::sound {

Status SoundLink::fetch() {
  const bool isFirst = std::exchange(pending, nullptr) == nullptr;
  SoundDataRecord* record = nullptr;
  KV_TRY(SoundComponentGetSourceData(source, &record));
  if (!record) return Status::BadParameter;
  pending = record;
  if (isFirst) {
    output().flags = record->flags;
    output().sampleRate = record->sampleRate;
    output().channels = record->channels;
  }
  return Status::Ok;
}

Status SoundLink::passPendingThrough(SoundDataRecord** result) {
  *result = std::exchange(pending, nullptr);
  return Status::Ok;
}

Status SoundLink::handOut(const void* samples, size_t frames, SoundDataRecord** result) {
  output().buffer = static_cast<const uint8_t*>(samples);
  output().sampleCount = static_cast<uint32_t>(frames);
  *result = &output();
  return Status::Ok;
}

Status SoundLink::answerOutputRequest(bool acceptable, const SoundDataRecord& requested,
                                      SoundDataRecord** actual) {
  if (acceptable) {
    output() = requested;
    return Status::Ok;
  }
  if (actual) *actual = &output();
  return Status::BadParameter;
}

Status SoundLink::askSource(SoundSourceId id, FourCC code, void* info) {
  return source ? SoundComponentGetInfo(source, id, code, info) : Status::UnknownSoundInfo;
}

Status SoundLink::tellSource(SoundSourceId id, FourCC code, const void* info) {
  return source ? SoundComponentSetInfo(source, id, code, info) : Status::UnknownSoundInfo;
}

Status ReadWaveByteOrder(const void* firstAtom, FourCC format, std::endian& order) {
  const auto list = WaveExtensionAtomList::At(firstAtom);
  for (AtomWalker walker(list.atoms); const auto atom = walker.next();) {
    if (atom->type == kWaveFormatAtom && ByteReader(atom->payload).big<FourCC>() != format)
      return Status::WrongFormat;
    if (atom->type == kWaveByteOrderAtom && atom->payload.size() >= 2)
      order = atom->payload[1] ? std::endian::little : std::endian::big;
  }
  return list.damaged ? Status::BadAtom : Status::Ok;
}

Status SoundLinkSetSource(SoundLink& link, SoundSourceId, ComponentInstance source) {
  // A source that is replaced goes back to whoever built the chain.
  static_cast<void>(link.source.release());
  link.source.reset(source);
  link.pending = nullptr;
  return Status::Ok;
}

Status SoundLinkGetSource(SoundLink& link, SoundSourceId, ComponentInstance* source) {
  return AnswerInfo(source, link.source.get());
}

Status SoundLinkStopSource(SoundLink& link, int16_t count, SoundSourceId* sources) {
  link.pending = nullptr;
  return SoundComponentStopSource(link.source, count, sources);
}

Status SoundLinkPlaySourceBuffer(SoundLink& link, SoundSourceId id, SoundParameterBlock* block,
                                 uint32_t actions) {
  link.pending = nullptr;
  link.output().sampleCount = 0;
  return SoundComponentPlaySourceBuffer(link.source, id, block, actions);
}

}  // namespace kv::sound
