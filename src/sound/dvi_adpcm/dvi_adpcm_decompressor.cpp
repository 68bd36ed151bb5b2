// The IMA (DVI) ADPCM decompressor.
#include <algorithm>
#include <array>

#include "sound/common/sound_decompressor.h"
#include "sound/dvi_adpcm/dvi_adpcm_decoder.h"

namespace kv::sound {
namespace {

// The frames of one output buffer, unless a single block holds more.
constexpr size_t kMaxCapacity = 2048;

struct DviSoundGlobals : SoundDecompressor {
  DviAdpcmDecoder decoder;
  FourCC sourceFormat = kDviAdpcmFormat;
  size_t capacity = kMaxCapacity;
  // Room for the largest block as 16-bit words, 16384 bytes. Several stereo blocks together stay
  // within 2048 frames, or 8192 bytes.
  std::array<uint8_t, DviAdpcmDecoder::kMaxBlockSamples * sizeof(int16_t)> samples;
};

// Decodes as many whole blocks as the capacity allows into the component's own buffer, which the
// next call overwrites.
Status DviGetSourceData(DviSoundGlobals& globals, SoundDataRecord** result) {
  if (!result) return Status::BadParameter;
  KV_TRY_ASSIGN(const bool coded, globals.fetchCodedSamples());
  if (!coded) return globals.passPendingThrough(result);
  const size_t channels = globals.pending->channels;
  // The geometry comes from the wave list and the channel count from the record, so the two can
  // disagree. Stereo sound with the default blocks of 1024 bytes is refused, as 2041 frames would
  // then need 2048.
  if (!globals.decoder.canDecode(channels)) return Status::BadParameter;
  globals.sourceFormat = globals.pending->format;

  const BlockGeometry& geometry = globals.decoder.geometry();
  // Blocks of 505 frames go four at a time, 2020 frames within 2048. The least is one block, so a
  // block longer than the capacity, or a capacity of 0, still makes progress.
  const size_t limit = std::max<size_t>(globals.capacity / geometry.frames, 1);
  const auto blocks = globals.takeBlocks(geometry, limit, globals.wantsEndFirst);
  const SampleWidth width = globals.output().sampleSize == 16 ? SampleWidth::Word : SampleWidth::Byte;
  globals.decoder.decode(blocks.data, blocks.count, channels, globals.samples.data(), width);
  return globals.handOut(globals.samples.data(), blocks.count * geometry.frames, result);
}

Status DviSetOutput(DviSoundGlobals& globals, const SoundDataRecord* requested, SoundDataRecord** actual) {
  if (!requested) return Status::BadParameter;
  // A client can lower the frames of one call but not raise them above 2048.
  globals.capacity = std::min<size_t>(requested->sampleCount, kMaxCapacity);
  return globals.acceptBytesOrWords(*requested, actual);
}

Status DviGetInfo(DviSoundGlobals& globals, SoundSourceId id, FourCC code, void* info) {
  if (code != kSoundInfoCompression) return SoundComponentGetInfo(globals.source, id, code, info);
  // Before the first decoded record the format is the default one, and afterwards that of the
  // latest record.
  return AnswerInfo(info, BlockCompressionInfo(globals.sourceFormat, globals.decoder.geometry()));
}

Status DviSetInfo(DviSoundGlobals& globals, SoundSourceId id, FourCC code, const void* info) {
  if (code != kSoundInfoWaveList) return SoundComponentSetInfo(globals.source, id, code, info);
  return ReadAdpcmWaveList(info, kDviAdpcmFormat, globals.decoder);
}

// clang-format off
constexpr auto kRoutines = RoutineTable<DviSoundGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<DviSoundGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<DviSoundGlobals>>,
    On<SoundComponentGetSourceData, DviGetSourceData>,
    On<SoundComponentSetOutput, DviSetOutput>,
    On<SoundComponentGetInfo, DviGetInfo>,
    On<SoundComponentSetInfo, DviSetInfo>,
    kBlockDecompressorRoutines);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(DVISoundComponentDispatch, kRoutines);

}  // namespace kv::sound
