// What the sound decompressors share beyond being links.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/wave_list.h"
#include "sound/common/sound_link.h"
#include "sound/common/wave_format_block.h"

namespace kv::sound {

struct SoundDecompressor : SoundLink {
  struct Blocks {
    const uint8_t* data;
    size_t count;
  };

  void produceWords();

  // Sees that a record is pending, asking once more when it is empty. False: it is to be passed through.
  Result<bool> fetchCodedSamples();

  // Counts whole blocks off the pending record, at most `limit`.
  Blocks takeBlocks(const BlockGeometry& block, size_t limit, bool fromTheEnd);

  // Answers set output for a decompressor that can make 8-bit 'raw ' and 16-bit 'sowt'.
  Status acceptBytesOrWords(const SoundDataRecord& requested, SoundDataRecord** actual);

  bool wantsEndFirst = false;  // as the source's first record asked
};

// Also asks the new source for the decompressor's own output.
Status DecompressorSetSource(SoundDecompressor& link, SoundSourceId id, ComponentInstance source);

// Set output for a decompressor that makes 16-bit samples only.
Status DecompressorSetWordOutput(SoundDecompressor& link, const SoundDataRecord* requested,
                                 SoundDataRecord** actual);

SoundCompressionInfo BlockCompressionInfo(FourCC format, const BlockGeometry& block);

// Gives an ADPCM decoder the format block in a 'wave' list. A list that is refused changes nothing.
template <class Decoder>
Status ReadAdpcmWaveList(const void* firstAtom, FourCC format, Decoder& decoder) {
  const auto list = WaveExtensionAtomList::At(firstAtom);
  if (!list.belongsTo(format)) return Status::WrongFormat;
  const std::optional<ByteSpan> formatBlock = FindFlatAtom(list.atoms, format);
  return formatBlock ? decoder.readFormatBlock(*formatBlock) : Status::Ok;
}

// The rest of the routine table of the DV audio and ADPCM decompressors.
// clang-format off
inline constexpr auto kBlockDecompressorRoutines = RoutineGroup(
    On<ComponentVersion, ReturnVersion10011>,
    On<SoundComponentSetSource, DecompressorSetSource>,
    On<SoundComponentStopSource, SoundLinkStopSource>,
    On<SoundComponentPlaySourceBuffer, SoundLinkPlaySourceBuffer>,
    Refuse<-6, 3>,
    Refuse<256>,
    DelegateTo<&SoundLink::source>,
    CanDoAsksDelegate);
// clang-format on

}  // namespace kv::sound
