// The legacy sound mixer: a sound converter brings each source to the output's rate and channels, and the
// results are weighted and summed.
#include "host/sound_mixer.h"

#include <algorithm>
#include <list>
#include <map>
#include <vector>

#include "base/numeric.h"
#include "base/value_bytes.h"
#include "host/components.h"
#include "host/routine_table.h"
#include "host/wave_list.h"
#include "standin/component_manager/registry.h"
#include "standin/core/services.h"

namespace kv::standin {
namespace {

constexpr FourCC kMixerType = "mixr"_4cc;
constexpr size_t kFramesPerMix = 4096;
constexpr uint32_t kBytesPerConversion = 4096;

class MixerSource {
 public:
  // Counts samples, not frames, and appends until there are enough or the source ends. The block's
  // moreProc is asked before its data is taken, even for the first block, and may put another
  // block in its place. A missing or refusing moreProc ends the source, which flushes the
  // converter, so fewer than `count` samples may be left.
  Status fillTo(size_t count, const SoundDataRecord& output) {
    while (block && samples.size() < count) {
      if (block->moreProc && block->moreProc(&block)) {
        KV_TRY(takeBuffer(output));
      } else {
        block = nullptr;
        KV_TRY(endConversion(output));
      }
    }
    return Status::Ok;
  }

  SoundParameterBlock* block = nullptr;  // null once the source has ended
  Bytes waveList;
  std::map<FourCC, Bytes> infos;  // for its decompressor, as they were given
  std::vector<int32_t> samples;   // weighted

 private:
  // Gives the converter what the source was told of its sound.
  void tellConverter() {
    if (!waveList.empty()) Ignore(HostSetSoundConverterInfo(converter_, kSoundInfoWaveList, waveList.data()));
    for (auto& [code, info] : infos) {
      if (code == kSoundInfoDvConfiguration) {
        // The stored copy still has the caller's pointer, which may be stale by now. It is turned
        // to the bytes that CopyOfInfo put behind the record.
        auto& config = *reinterpret_cast<ExtendedSoundDataRecord*>(info.data());
        config.data.buffer = info.data() + sizeof config;
      }
      Ignore(HostSetSoundConverterInfo(converter_, code, info.data()));
    }
  }

  Status takeBuffer(const SoundDataRecord& output) {
    SoundDataRecord input = block->data;
    // The multiplier changes the rate at which the source is read: 22050 Hz times 2.0 is converted
    // as 44100 Hz. The range check keeps the cast below defined and the division for silence away
    // from zero.
    const double rate = input.sampleRate * FixedToDouble(block->rateMultiplier);
    if (!(rate >= 1 && rate <= UINT32_MAX)) return Status::BadParameter;
    input.sampleRate = static_cast<UnsignedFixed>(rate);
    // A block without a buffer is silence. The converter is flushed first, so that its last frames
    // come before the gap, whose length is scaled to the output's rate: 1000 frames at 22050 Hz
    // become 2000 at 44100 Hz.
    if (!input.buffer) {
      KV_TRY(endConversion(output));
      const auto frames = AddHalfAndTruncate<size_t>(input.sampleCount * (output.sampleRate / rate));
      samples.resize(samples.size() + frames * output.channels);
      return Status::Ok;
    }

    // One converter serves successive buffers of the same sound, so its state carries over from
    // one to the next. The rate compared already includes the multiplier, so a new multiplier also
    // ends the old conversion and opens another.
    if (!converter_ || input.format != input_.format || input.channels != input_.channels ||
        input.sampleSize != input_.sampleSize || input.sampleRate != input_.sampleRate) {
      KV_TRY(endConversion(output));
      KV_TRY(openConverter(input, output));
    }
    // Set only after a possible endConversion above, so that the tail of the previous sound keeps
    // its own volumes.
    volumes_[0] = block->leftVolume;
    volumes_[1] = block->rightVolume;
    // Pieces of at most inputLimit_ bytes keep the result within converted_, which was sized for
    // that much input. The limit is never 0 here, since openConverter fails in that case;
    // otherwise the loop would not advance.
    for (ByteSpan rest(input.buffer, block->bufferSize); !rest.empty();) {
      const auto size = static_cast<uint32_t>(std::min<size_t>(rest.size(), inputLimit_));
      uint32_t frames = 0;
      KV_TRY(HostConvertSoundBuffer(converter_, rest.data(), size, converted_.data(), &frames, nullptr));
      keep(frames, output.channels);
      rest = rest.subspan(size);
    }
    return Status::Ok;
  }

  Status openConverter(const SoundDataRecord& input, const SoundDataRecord& output) {
    input_ = input;
    KV_TRY(HostOpenSoundConverter(input, output, converter_.out()));
    tellConverter();
    uint32_t frames = 0;
    uint32_t outputBytes = 0;
    KV_TRY(HostGetSoundConverterBufferSizes(converter_, kBytesPerConversion, &frames, &inputLimit_,
                                            &outputBytes));
    // The added sample rounds an odd byte count up: 5 bytes need 3 samples, and 5 / 2 + 1 is 3.
    converted_.resize(outputBytes / sizeof(int16_t) + 1);
    return inputLimit_ == 0 ? Status::WrongFormat : HostBeginSoundConversion(converter_);
  }

  Status endConversion(const SoundDataRecord& output) {
    // Moving the converter out leaves the member empty, so the next buffer opens a new one, and
    // this one is closed on return even if ending it fails. Without a converter, frames stays 0
    // and nothing is kept.
    const OwnedSoundConverter converter = std::move(converter_);
    uint32_t frames = 0;
    if (converter) KV_TRY(HostEndSoundConversion(converter, converted_.data(), &frames, nullptr));
    keep(frames, output.channels);
    return Status::Ok;
  }

  void keep(size_t frames, size_t channels) {
    for (size_t i = 0; i < frames * channels; ++i) {
      // Volumes have 8 fractional bits, so 256 leaves a sample as it is and 128 turns 1000 into
      // 500. Mono takes the mean of both volumes; otherwise they alternate over the interleaved
      // channels. Results stay 32 bits wide, as louder volumes can exceed 16 bits until
      // GetSourceData clamps the sum.
      const int32_t volume = channels == 1 ? (volumes_[0] + volumes_[1]) / 2 : volumes_[i % 2];
      samples.push_back(converted_[i] * volume >> 8);
    }
  }

  SoundDataRecord input_;
  OwnedSoundConverter converter_;
  uint32_t inputLimit_ = 0;
  std::vector<int16_t> converted_;
  int32_t volumes_[2] = {};
};

struct MixerGlobals {
  MixerSource* find(SoundSourceId id) {
    // An id is the address of its source, which holds only because a list never moves its elements
    // as others are added. Comparing addresses also means that an unknown id is not dereferenced.
    const auto found = std::ranges::find(sources, id, [](MixerSource& source) -> void* { return &source; });
    return found == sources.end() ? nullptr : &*found;
  }

  ComponentInstance self;
  SoundDataRecord output;
  std::list<MixerSource> sources;
  std::vector<int16_t> mixed;
  SoundDataRecord record;
};

Status SetOutput(MixerGlobals& mixer, const SoundDataRecord* requested, SoundDataRecord**) {
  // Samples are summed and handed out as 16-bit integers, so no other output format is taken.
  // GetSourceData divides by the channel count, hence the refusal of 0.
  if (!requested || requested->format != "sowt"_4cc || requested->sampleSize != 16 ||
      requested->channels == 0)
    return Status::BadParameter;
  mixer.output = *requested;
  return Status::Ok;
}

Status AddSource(MixerGlobals& mixer, SoundSourceId* id) {
  *id = &mixer.sources.emplace_back();
  return Status::Ok;
}

Status PlaySourceBuffer(MixerGlobals& mixer, SoundSourceId id, SoundParameterBlock* block, uint32_t) {
  MixerSource* source = mixer.find(id);
  if (!source) return Status::BadParameter;
  // Only the pointer is kept, so the block must outlive its playing. Samples already converted
  // stay queued ahead of it.
  source->block = block;
  return Status::Ok;
}

// The configuration of DV audio keeps the bytes that it points to right behind it.
Bytes CopyOfInfo(FourCC code, const void* info) {
  const auto* bytes = static_cast<const uint8_t*>(info);
  if (code == kSoundInfoCompression) return Bytes(bytes, bytes + sizeof(SoundCompressionInfo));
  if (code == kSoundInfoFloatScaling) return Bytes(bytes, bytes + sizeof(FloatSampleScaling));
  const auto& config = *static_cast<const ExtendedSoundDataRecord*>(info);
  Bytes copy(bytes, bytes + sizeof config);
  copy.insert(copy.end(), config.data.buffer, config.data.buffer + config.bufferSize);
  return copy;
}

// Settings are copied and a later one of the same code replaces the earlier. They reach a
// converter only when the source next opens one, not one that is already running.
Status SetInfo(MixerGlobals& mixer, SoundSourceId id, FourCC code, const void* info) {
  MixerSource* source = mixer.find(id);
  if (!source) return Status::UnknownSoundInfo;
  if (!info) return Status::BadParameter;
  if (code == kSoundInfoWaveList) {
    source->waveList = TerminatedWaveList(WaveExtensionAtomList::At(info).atoms);
    return Status::Ok;
  }
  if (code != kSoundInfoCompression && code != kSoundInfoFloatScaling && code != kSoundInfoDvConfiguration)
    return Status::UnknownSoundInfo;
  source->infos[code] = CopyOfInfo(code, info);
  return Status::Ok;
}

// Mixes up to 4096 frames. The sum is as long as the longest source, shorter ones adding silence,
// and what a source has beyond that stays for the next call. With no samples left the record has a
// sampleCount of 0. The record and its buffer belong to the mixer and are overwritten by the next
// call.
Status GetSourceData(MixerGlobals& mixer, SoundDataRecord** record) {
  const size_t wanted = kFramesPerMix * mixer.output.channels;
  std::vector<int32_t> sum;
  for (MixerSource& source : mixer.sources) {
    KV_TRY(source.fillTo(wanted, mixer.output));
    const size_t count = std::min(wanted, source.samples.size());
    sum.resize(std::max(sum.size(), count));
    for (size_t i = 0; i < count; ++i) sum[i] += source.samples[i];
    source.samples.erase(source.samples.begin(), source.samples.begin() + static_cast<ptrdiff_t>(count));
  }
  mixer.mixed.resize(sum.size());
  std::ranges::transform(sum, mixer.mixed.begin(), [](int32_t sample) {
    // Clamping comes after the whole sum, so 30000 + 10000 - 15000 gives 25000 and not 17767,
    // while 40000 alone ends as 32767.
    return static_cast<int16_t>(std::clamp<int32_t>(sample, INT16_MIN, INT16_MAX));
  });
  mixer.record = mixer.output;
  mixer.record.buffer = MemoryOf(mixer.mixed).data();
  mixer.record.sampleCount = static_cast<uint32_t>(sum.size() / mixer.output.channels);
  *record = &mixer.record;
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<MixerGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<MixerGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<MixerGlobals>>,
    On<SoundComponentSetOutput, SetOutput>,
    On<SoundComponentAddSource, AddSource>,
    On<SoundComponentPlaySourceBuffer, PlaySourceBuffer>,
    On<SoundComponentSetInfo, SetInfo>,
    On<SoundComponentGetSourceData, GetSourceData>);
// clang-format on

const BuiltInComponent kMixer(DispatchComponentCall<kRoutines>,
                              {{kMixerType, kMixerType, kMakerCode}, "Mixer"});

Status OpenMixer(const SoundDataRecord& output, uint32_t, ComponentInstance* result) {
  KV_TRY_ASSIGN(OwnedComponent mixer, OpenDefault(kMixerType, kMixerType));
  // On failure the owning wrapper closes the component; release() hands it to the caller only once
  // the output is accepted.
  KV_TRY(SoundComponentSetOutput(mixer, &output, nullptr));
  *result = mixer.release();
  return Status::Ok;
}

const Services kServices{Serve(HostOpenSoundFormatComponent, OpenMixer)};

}  // namespace
}  // namespace kv::standin
