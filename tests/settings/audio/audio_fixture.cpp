#include "audio_fixture.h"

#include "host/routine_table.h"
#include "host/sound_components.h"
#include "host/wave_list.h"
#include "shell/component.h"

namespace kv::test {
namespace {

constexpr FourCC kPacketSizeAtom = "size"_4cc;

struct Codec {
  ComponentInstance self;
  OwnedComponent source;
  uint16_t packetBytes = 20;
};

Status SetSource(Codec& codec, SoundSourceId, ComponentInstance source) {
  codec.source.reset(source);
  return Status::Ok;
}

Status GetInfo(Codec& codec, SoundSourceId, FourCC code, void* info) {
  if (code == kSoundInfoOptionsDialog) return AnswerProperty(uint16_t{1}, info, nullptr);
  if (code == kSoundInfoCompression) {
    return AnswerProperty(
        SoundCompressionInfo{20, kAdjustableFormat, kSoundFixedPackets, 100, 1, codec.packetBytes, 2}, info,
        nullptr);
  }
  if (code != kSoundInfoWaveList) return Status::UnknownSoundInfo;
  // The caller gets the handle itself, so ownership is released to it here.
  KV_TRY_ASSIGN(OwnedHandle handle, NewHandleFrom(AdjustableCookie(codec.packetBytes)));
  return AnswerProperty(handle.release(), info, nullptr);
}

Status SetInfo(Codec& codec, SoundSourceId, FourCC code, const void* info) {
  if (code == kSoundInfoOptionsDialog) {
    codec.packetBytes *= 2;
    return Status::Ok;
  }
  if (code != kSoundInfoCompressorWaveList) return Status::UnknownSoundInfo;
  // Only the size atom is looked up, so atoms the codec does not know are passed over. A missing
  // or wrongly sized atom leaves the packet size as it was.
  const auto size = FindFlatAtom(WaveExtensionAtomList::At(info).atoms, kPacketSizeAtom);
  if (!size || size->size() != 2) return Status::WrongFormat;
  codec.packetBytes = LoadBig<uint16_t>(size->data());
  return Status::Ok;
}

constexpr auto kRoutines = RoutineTable<Codec>(
    On<ComponentOpen, OpenWithInstanceStorage<Codec>>, On<ComponentClose, CloseFreeInstanceStorage<Codec>>,
    On<SoundComponentSetSource, SetSource>, On<SoundComponentSetOutput, ReturnNoError>,
    On<SoundComponentStopSource, ReturnNoError>, On<SoundComponentPlaySourceBuffer, ReturnNoError>,
    On<SoundComponentGetInfo, GetInfo>, On<SoundComponentSetInfo, SetInfo>);

}  // namespace

Bytes AdjustableCookie(uint16_t packetBytes, std::initializer_list<FourCC> unknown) {
  ByteBuilder list;
  WriteFlatAtom(list, kWaveFormatAtom, [&] { list.big<FourCC>(kAdjustableFormat); });
  WriteFlatAtom(list, kPacketSizeAtom, [&] { list.big<uint16_t>(packetBytes); });
  for (const FourCC type : unknown) WriteFlatAtom(list, type, [&] { list.big<uint32_t>(7); });
  return TerminatedWaveList(list.written());
}

void RegisterAdjustableCodec() {
  standin::Registration codec{{kSoundCompressorType, kAdjustableFormat}, "Adjustable"};
  // The variable bit rate flag is what makes kAudioExcludesVariable rule this codec out.
  codec.resources.push_back({kSoundCodecInfoResource, 1, {0, 0, 0, 0, 0, 0, 0, kSoundVariableBitRate}, 1});
  standin::StandInRegisterComponent(codec, DispatchComponentCall<kRoutines>);
}

}  // namespace kv::test
