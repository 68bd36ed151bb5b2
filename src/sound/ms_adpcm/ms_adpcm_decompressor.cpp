// The MS ADPCM decompressor.
#include <array>

#include "sound/common/sound_decompressor.h"
#include "sound/ms_adpcm/ms_adpcm_decoder.h"

namespace kv::sound {
namespace {

// As large as the largest block readFormatBlock accepts, so the division in MsAdpcmGetSourceData
// gives at least one block for every accepted geometry.
constexpr size_t kBufferFrames = MsAdpcmDecoder::kMaxBlockFrames;

struct MsAdpcmGlobals : SoundDecompressor {
  MsAdpcmGlobals() { produceWords(); }

  MsAdpcmDecoder decoder;
  // Part of the globals because handOut is given its address: the samples have to outlast the call
  // that decodes them.
  std::array<uint8_t, kBufferFrames * kMaxChannels * sizeof(int16_t)> samples;
};

Status MsAdpcmGetSourceData(MsAdpcmGlobals& globals, SoundDataRecord** result) {
  if (!result) return Status::BadParameter;
  *result = &globals.output();
  // The result already points at the output record here, so it is set even when the fetch fails.
  KV_TRY_ASSIGN(const bool coded, globals.fetchCodedSamples());
  if (!coded) return globals.passPendingThrough(result);
  const size_t channels = globals.pending->channels;
  // The channel count comes from the pending record and may differ from the one in the format
  // block, against which the geometry was checked. decode does not check it again.
  if (!globals.decoder.canDecode(channels)) return Status::BadParameter;

  const BlockGeometry& geometry = globals.decoder.geometry();
  // Only whole blocks are taken. With 500 frames a block, 2048 / 500 allows 4 blocks, or 2000
  // frames, in one call.
  const auto blocks = globals.takeBlocks(geometry, kBufferFrames / geometry.frames, false);
  globals.decoder.decode(blocks.data, blocks.count, channels, globals.samples.data());
  return globals.handOut(globals.samples.data(), blocks.count * geometry.frames, result);
}

Status MsAdpcmGetInfo(MsAdpcmGlobals& globals, SoundSourceId id, FourCC code, void* info) {
  // The answer follows the decoder's current geometry, so it changes once a new format block has
  // been accepted.
  if (code != kSoundInfoCompression) return SoundComponentGetInfo(globals.source, id, code, info);
  return AnswerInfo(info, BlockCompressionInfo(kMsAdpcmFormat, globals.decoder.geometry()));
}

Status MsAdpcmSetInfo(MsAdpcmGlobals& globals, SoundSourceId id, FourCC code, const void* info) {
  if (code != kSoundInfoWaveList) return SoundComponentSetInfo(globals.source, id, code, info);
  return ReadAdpcmWaveList(info, kMsAdpcmFormat, globals.decoder);
}

// clang-format off
constexpr auto kRoutines = RoutineTable<MsAdpcmGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<MsAdpcmGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<MsAdpcmGlobals>>,
    On<SoundComponentGetSourceData, MsAdpcmGetSourceData>,
    On<SoundComponentSetOutput, DecompressorSetWordOutput>,
    On<SoundComponentGetInfo, MsAdpcmGetInfo>,
    On<SoundComponentSetInfo, MsAdpcmSetInfo>,
    kBlockDecompressorRoutines);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(MSADPCMSoundComponentDispatch, kRoutines);

}  // namespace kv::sound
