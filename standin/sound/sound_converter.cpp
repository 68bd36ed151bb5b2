/*
 * Turns sound of one format into another through a chain chosen in open(): an optional
 * decompressor, then a linear or a floating-point stage, then an optional compressor. Input
 * arrives as bytes through convert() or as records that fill() pulls from a callback.
 * takeWholePackets() sends whole packets down the chain and takeBytes() keeps the remainder.
 * Results collect in queue_, from which deliver() hands out whole packets. flush() empties the
 * stages once, and begin() readies the converter for new sound. Packets whose format, channels and
 * rate stay the same can skip the chain.
 */
#include "standin/sound/sound_converter.h"

#include <algorithm>

#include "host/wave_list.h"

namespace kv {
namespace {

using standin::CodecStage;
using standin::IsDvAudio;
using standin::IsLinearFormat;
using standin::LinearForm;

constexpr uint16_t kMostChannels = 64;

// A DV frame says itself how long it is and how much sound it has. These are the extremes.
constexpr size_t kLeastDvFrameBytes = 120000;
constexpr size_t kMostDvFrameSamples = 2000;

// What a compressor may hold back, and the padded packet at the end.
constexpr uint64_t kSparePackets = 6;

Result<OwnedComponent> OpenCodec(FourCC type, FourCC format) {
  const Component codec = HostFindNextComponent({}, {type, format});
  if (!codec) return Status::UnknownSoundCompression;
  return OpenComponent(codec);
}

// Knows two forms, unsigned bytes and little-endian 16-bit samples, which are the ones that open()
// and openCompressor() give to coded sides.
SoundDataRecord DescriptionOf(const standin::LinearSound& sound) {
  const bool bytes = sound.form == LinearForm::Unsigned8;
  return {.format = bytes ? "raw "_4cc : "sowt"_4cc,
          .channels = static_cast<uint16_t>(sound.channels),
          .sampleSize = static_cast<uint16_t>(bytes ? 8 : 16),
          .sampleRate = sound.rate};
}

void Report(uint32_t* place, uint64_t value) {
  if (place) *place = static_cast<uint32_t>(value);
}

}  // namespace

Status SoundConverterRecord::open(const SoundDataRecord& input, const SoundDataRecord& output) {
  if (!standin::Resampler::CanConvert(input.sampleRate, output.sampleRate)) return Status::BadParameter;
  in_.description = input;
  out_.description = output;
  for (Side* side : {&in_, &out_}) {
    const SoundDataRecord& sound = side->description;
    // A coded side starts out with 16-bit samples between codec and converter. This may become
    // bytes below, or in openCompressor().
    const auto form = IsLinearFormat(sound.format) ? standin::LinearFormOf(sound.format, sound.sampleSize)
                                                   : LinearForm::Little16;
    if (!form || sound.channels == 0 || sound.channels > kMostChannels) return Status::BadParameter;
    // The linear side of DV sound has two channels, whatever the description says.
    side->linear = {*form, IsDvAudio(sound.format) ? 2u : sound.channels, sound.sampleRate};
  }
  // Wide samples bound for bytes are decoded straight to bytes: a float is rounded once, and an integer
  // keeps its top bits either way.
  if (standin::IsWideLinearFormat(input.format) && out_.linear.sampleBytes() == 1)
    in_.linear.form = LinearForm::Unsigned8;

  // This is settled before any codec is opened, because wide samples that go through floats need
  // no decompressor, and a wide output then needs no compressor.
  inFloats_ = convertsInFloats();
  if (!IsLinearFormat(input.format) && !inFloats_) KV_TRY(openDecompressor());
  if (!IsLinearFormat(output.format) && !(inFloats_ && floatSide(out_))) {
    // A format that can only be decoded can still be copied.
    const Status status = openCompressor();
    // The missing compressor is forgiven if packets can be copied. out_.stage then stays empty,
    // and measurePackets() asks the input's codec instead.
    if (status != Status::UnknownSoundCompression || !copiesPackets()) KV_TRY(status);
  }
  // The codecs must be open by now, since they tell the packet sizes, and openCompressor() may
  // have changed the linear form from which begin() builds the stage.
  KV_TRY(measurePackets());
  return begin();
}

// A 16-bit codec would cost wide samples their low bits, and a change of rate in 16 bits still more. A change
// of size alone stays the codecs' work.
bool SoundConverterRecord::convertsInFloats() const {
  const SoundDataRecord& from = in_.description;
  const SoundDataRecord& to = out_.description;
  if (!standin::IsWideLinearFormat(from.format)) return false;
  // For example, "in24" from 44100 to 48000 goes through floats, as does "fl32" to "in24" at one
  // rate. "in24" to 16-bit linear sound with the same rate and channels goes through the
  // decompressor.
  return from.sampleRate != to.sampleRate || from.channels != to.channels ||
         (standin::IsWideLinearFormat(to.format) && to.format != from.format);
}

// None for a side that only a codec reads or writes.
std::optional<AudioStreamFormat> SoundConverterRecord::floatSide(const Side& side) const {
  const SoundDataRecord& sound = side.description;
  return standin::FloatSideOf(sound.format, sound.sampleSize, side.linear.channels, side.order);
}

void SoundConverterRecord::beginWideStage() {
  const std::optional<AudioStreamFormat> output = floatSide(out_);
  // When the output is left to a compressor, the stage writes the bytes or 16-bit samples that the
  // compressor was connected to take.
  const AudioStreamFormat encoded = *standin::FloatSideOf(
      DescriptionOf(out_.linear).format, static_cast<uint16_t>(8 * out_.linear.sampleBytes()),
      out_.linear.channels, std::endian::little);
  // This replaces any earlier stage, state included. It is how a new scaling or byte order takes
  // effect, so such settings belong before the sound.
  wideStage_.emplace(*floatSide(in_), in_.description.sampleRate, output ? *output : encoded,
                     out_.description.sampleRate, scaling_.fullScale, scaling_.offset);
}

Status SoundConverterRecord::openDecompressor() {
  KV_TRY_ASSIGN(OwnedComponent codec, OpenCodec(kSoundDecompressorType, in_.description.format));
  KV_TRY_ASSIGN(in_.stage, CodecStage::Connect(std::move(codec), in_.description, DescriptionOf(in_.linear)));
  return Status::Ok;
}

Status SoundConverterRecord::openCompressor() {
  KV_TRY_ASSIGN(OwnedComponent codec, OpenCodec(kSoundCompressorType, out_.description.format));
  KV_TRY_ASSIGN(const SoundCompressionInfo info, standin::CompressionInfoOf(codec, 1));
  // A compressor that reports one byte per sample is fed bytes. This has to come before the
  // description is made, and before begin() builds the stage that produces them.
  if (info.bytesPerSample == 1) out_.linear.form = LinearForm::Unsigned8;
  const SoundDataRecord linear = DescriptionOf(out_.linear);
  SoundDataRecord coded = linear;
  coded.format = out_.description.format;
  KV_TRY_ASSIGN(out_.stage, CodecStage::Connect(std::move(codec), linear, coded));
  announceInput();
  return Status::Ok;
}

// Most compressors need not know this beforehand, and refuse it.
void SoundConverterRecord::announceInput() {
  const auto channels = static_cast<uint32_t>(out_.linear.channels);
  Ignore(SoundComponentSetInfo(out_.stage->codec(), nullptr, kSoundInfoInputRate, &out_.linear.rate));
  Ignore(SoundComponentSetInfo(out_.stage->codec(), nullptr, kSoundInfoInputChannels, &channels));
}

Status SoundConverterRecord::measurePackets() {
  for (Side* side : {&in_, &out_}) {
    // An output without a codec of its own borrows the input's. That serves copied packets, where
    // both sides have the same format.
    const std::optional<CodecStage>& stage = side->stage ? side->stage : in_.stage;
    // A wide side handled in floats has no codec to ask, so its packet is a single frame.
    if (const auto floats = inFloats_ && !side->stage ? floatSide(*side) : std::nullopt) {
      side->packetBytes = floats->bytesPerFrame;
    } else if (IsLinearFormat(side->description.format)) {
      side->packetBytes = side->linear.frameBytes();
    } else if (IsDvAudio(side->description.format)) {
      // Pairing the most samples with the fewest bytes makes getBufferSizes() estimate high:
      // 240000 bytes count as two frames with up to 4000 samples.
      side->packetFrames = kMostDvFrameSamples;
      side->packetBytes = kLeastDvFrameBytes;
    } else {
      KV_TRY_ASSIGN(const auto info, standin::CompressionInfoOf(stage->codec(), side->description.channels));
      side->packetFrames = info.samplesPerPacket;
      side->packetBytes = info.bytesPerFrame;
    }
  }
  return Status::Ok;
}

// Coded sound that need not change is not decoded, which would cost it quality or width.
bool SoundConverterRecord::copiesPackets() const {
  const SoundDataRecord& from = in_.description;
  const SoundDataRecord& to = out_.description;
  // A decompressor must be open, so linear input and input that goes through floats are not copied
  // this way. Byte order matters just when there is a compressor: it must then agree, or be one
  // that swappedSampleBytes() can turn around.
  return in_.stage && from.format == to.format && from.channels == to.channels &&
         from.sampleRate == to.sampleRate && !IsDvAudio(from.format) &&
         (!out_.stage || in_.order == out_.order || swappedSampleBytes() != 0);
}

// Wide samples whose byte order alone changes are turned around, not narrowed to 16 bits and back.
size_t SoundConverterRecord::swappedSampleBytes() const {
  // Zero means either that nothing needs turning or that the format cannot be turned.
  // takeWholePackets() tells them apart by asking copiesPackets() first.
  if (in_.order == out_.order) return 0;
  switch (in_.description.format) {
    case "in24"_4cc:
      return 3;
    case "in32"_4cc:
    case "fl32"_4cc:
      return 4;
    case "fl64"_4cc:
      return 8;
    default:
      return 0;
  }
}

Status SoundConverterRecord::getInfo(FourCC code, void* info) {
  if (code == kSoundConverterLargestPacket) {
    Report(static_cast<uint32_t*>(info), out_.packetBytes);
    return Status::Ok;
  }
  // The compressor is asked if there is one, otherwise the decompressor. With neither, as from
  // linear to linear, no other information is known.
  const std::optional<CodecStage>& stage = out_.stage ? out_.stage : in_.stage;
  return stage ? SoundComponentGetInfo(stage->codec(), nullptr, code, info) : Status::UnknownSoundInfo;
}

Status SoundConverterRecord::setInfo(FourCC code, const void* info) {
  // This code is a command rather than a setting: what the stages still hold moves to the queue,
  // where the next fill() or convert() finds it.
  if (code == kSoundConverterInputEnded) return flush();
  if (code == kSoundInfoCompressorWaveList) return setWaveList(out_, code, info);
  if (code == kSoundInfoWaveList) {
    const auto list = WaveExtensionAtomList::At(info);
    // The input has precedence: a list that fits both formats, or neither, goes to the input side.
    const bool forOutput = !list.belongsTo(in_.description.format) && list.belongsTo(out_.description.format);
    return setWaveList(forOutput ? out_ : in_, code, info);
  }

  // The converter has seen to these itself.
  if (code == kSoundInfoInputRate || code == kSoundInfoInputChannels) return Status::Ok;
  if (code == kSoundInfoFloatScaling && inFloats_) {
    if (!info) return Status::BadParameter;
    scaling_ = *static_cast<const FloatSampleScaling*>(info);
    // For 32-bit float input the scaling is rounded to the same precision: 0.1 becomes about
    // 0.1000000015.
    if (in_.description.format == "fl32"_4cc) {
      scaling_.fullScale = static_cast<float>(scaling_.fullScale);
      scaling_.offset = static_cast<float>(scaling_.offset);
    }
    beginWideStage();
    return Status::Ok;
  }
  // The output's codec is tried first. A codec that does not know the code passes it on to the
  // other, while any other answer is final. Success measures the packets again, as a setting can
  // change their size.
  for (const Side* side : {&out_, &in_}) {
    if (!side->stage) continue;
    const Status status = SoundComponentSetInfo(side->stage->codec(), nullptr, code, info);
    if (status != Status::UnknownSoundInfo) return status == Status::Ok ? measurePackets() : status;
  }
  return Status::UnknownSoundInfo;
}

// A side that has no settings has no use for a list, which is no fault of the caller's.
Status SoundConverterRecord::setWaveList(Side& side, FourCC code, const void* firstAtom) {
  if (!side.stage) {
    // A wide side without its codec takes the byte order that the codec would have taken.
    const auto list = WaveExtensionAtomList::At(firstAtom);
    // A list that is damaged or meant for another format is passed over and still answered with
    // Ok. One that names no byte order leaves the present order as it was.
    if (inFloats_ && standin::IsWideLinearFormat(side.description.format) &&
        list.belongsTo(side.description.format) && !list.damaged) {
      side.order = list.byteOrder().value_or(side.order);
      beginWideStage();
      return measurePackets();
    }
    return Status::Ok;
  }
  const Status status = SoundComponentSetInfo(side.stage->codec(), nullptr, code, firstAtom);
  if (status != Status::Ok) return status == Status::UnknownSoundInfo ? Status::Ok : status;
  // The order is remembered here as well as in the codec, because copiesPackets() and
  // swappedSampleBytes() compare the two sides by it.
  side.order = WaveExtensionAtomList::At(firstAtom).byteOrder().value_or(side.order);
  if (&side == &out_) announceInput();
  return measurePackets();
}

Status SoundConverterRecord::getBufferSizes(uint32_t wanted, uint32_t* inputFrames, uint32_t* inputBytes,
                                            uint32_t* outputBytes) {
  // At least one packet is allowed for, even if the wanted size is smaller. With packets of 34
  // bytes and 64 frames, 1000 wanted bytes make 29 packets, reported as 1856 frames and 986 bytes.
  const uint64_t packets = std::max<uint64_t>(wanted / in_.packetBytes, 1);
  // The extra packet covers bytes left in partialPacket_ by an earlier call, which can complete
  // one more packet. In the example above that makes 1920 frames. At an unchanged rate and 4 bytes
  // for each output frame, the output needs (1920 + 6) * 4 = 7704 bytes.
  const uint64_t taken = (packets + 1) * in_.packetFrames;
  const uint64_t frames = wideStage_ ? wideStage_->mostFramesFor(taken) : linearStage_->mostFramesFor(taken);
  const uint64_t bytes = (frames / out_.packetFrames + kSparePackets) * out_.packetBytes;
  // This must come before the reports, which cut their values to 32 bits.
  if (std::max(bytes, packets * in_.packetFrames) > INT32_MAX) return Status::BadParameter;
  // convert() is not told how large the output buffer is. deliver() goes by this figure, or by the
  // one from the last fill(), so the buffer must be at least that large.
  capacity_ = static_cast<size_t>(bytes);
  Report(inputFrames, packets * in_.packetFrames);
  Report(inputBytes, packets * in_.packetBytes);
  Report(outputBytes, bytes);
  return Status::Ok;
}

// Drops sound that is queued or incomplete and lifts the mark set by flush(), so that the
// converter takes input again. Byte orders and scaling are kept.
Status SoundConverterRecord::begin() {
  if (inFloats_) {
    beginWideStage();
  } else {
    linearStage_.emplace(in_.linear, out_.linear);
  }
  flushed_ = false;
  partialPacket_.clear();
  queue_.clear();
  framesIntoPacket_ = delivered_ = 0;
  if (in_.stage) KV_TRY(in_.stage->restart());
  return out_.stage ? out_.stage->restart() : Status::Ok;
}

Status SoundConverterRecord::convert(ByteSpan input, void* output, uint32_t* packets, uint32_t* bytes) {
  KV_TRY(takeBytes(input));
  deliver(output, packets, bytes);
  // The input has been taken in full even when this answers BufferTooSmall. The rest waits in the
  // queue, and a call with empty input fetches more of it.
  return queued() == 0 ? Status::Ok : Status::BufferTooSmall;
}

Status SoundConverterRecord::fill(SoundFillProc supply, RefCon refCon, void* output, uint32_t capacity,
                                  uint32_t* bytes, uint32_t* packets, uint32_t* flags) {
  // A buffer with no room for one packet would never receive anything.
  if (capacity < out_.packetBytes) return Status::BufferTooSmall;
  capacity_ = capacity;
  bool dry = flushed_;
  // Records are pulled until no further packet would fit. The last one may yield more than there
  // is room for, and the surplus stays queued for the next call. After a flush the callback is not
  // asked again.
  while (!dry && queued() + out_.packetBytes <= capacity) {
    SoundDataRecord* record = nullptr;
    dry = !supply(&record, refCon) || !record || record->sampleCount == 0;
    if (!dry) KV_TRY(takeRecord(*record));
  }
  deliver(output, packets, bytes);
  // Running dry does not flush: sound held in the stages comes out after kSoundConverterInputEnded
  // or end().
  Report(flags, !dry || queued() > 0 ? kSoundConverterHasMore : kSoundConverterRanDry);
  return Status::Ok;
}

Status SoundConverterRecord::end(void* output, uint32_t* packets, uint32_t* bytes) {
  // Flushing happens once, so if this answers BufferTooSmall, end() can be called again for the
  // rest.
  KV_TRY(flush());
  return convert({}, output, packets, bytes);
}

Status SoundConverterRecord::takeRecord(SoundDataRecord& record) {
  // A record without a buffer stands for silence of the given length.
  if (!record.buffer) return takeSilence(record.sampleCount);
  const ExtendedSoundDataRecord* sized = WithBufferSize(&record);
  if (IsDvAudio(in_.description.format)) {
    // The size of DV data cannot be worked out from a sample count, so the record has to state it.
    return sized ? takeBytes({record.buffer, sized->bufferSize}) : Status::BadParameter;
  }
  // A last packet that the count covers only in part is taken if it is known to be there.
  const uint64_t frames = uint64_t{record.sampleCount} + (sized ? in_.packetFrames - 1 : 0);
  // With 64 frames to a packet, a count of 1000 gives 15 packets. If the buffer's size is known it
  // gives (1000 + 63) / 64 = 16, limited to the bytes that are there.
  const uint64_t bytes = frames / in_.packetFrames * in_.packetBytes;
  return takeBytes(
      {record.buffer, static_cast<size_t>(std::min<uint64_t>(bytes, sized ? sized->bufferSize : bytes))});
}

Status SoundConverterRecord::takeBytes(ByteSpan bytes) {
  if (bytes.empty()) return Status::Ok;
  if (partialPacket_.empty()) {
    KV_TRY_ASSIGN(const size_t taken, takeWholePackets(bytes));
    partialPacket_.assign(bytes.begin() + static_cast<ptrdiff_t>(taken), bytes.end());
    return Status::Ok;
  }
  // The rest of the bytes join the partial packet in place, so that small pieces do not copy it again each
  // time, and nothing is tried while it is still short of a packet.
  partialPacket_.insert(partialPacket_.end(), bytes.begin(), bytes.end());
  if (partialPacket_.size() < in_.packetBytes) return Status::Ok;
  KV_TRY_ASSIGN(const size_t taken, takeWholePackets(partialPacket_));
  partialPacket_.erase(partialPacket_.begin(), partialPacket_.begin() + static_cast<ptrdiff_t>(taken));
  return Status::Ok;
}

// Answers how many bytes were used, so that takeBytes() can keep the others for later.
Result<size_t> SoundConverterRecord::takeWholePackets(ByteSpan bytes) {
  const size_t packets = bytes.size() / in_.packetBytes;
  const ByteSpan whole = bytes.first(packets * in_.packetBytes);
  if (const size_t width = copiesPackets() ? swappedSampleBytes() : 0; width != 0) {
    // Each sample is appended back to front: the bytes 01 02 03 of an "in24" sample become 03 02
    // 01.
    for (size_t at = 0; at + width <= whole.size(); at += width) {
      const ByteSpan sample = whole.subspan(at, width);
      queue_.insert(queue_.end(), sample.rbegin(), sample.rend());
    }
  } else if (copiesPackets()) {
    enqueue(whole);
  } else if (wideStage_) {
    KV_TRY(encode(wideStage_->process(whole)));
  } else if (!in_.stage) {
    KV_TRY(encode(linearStage_->process(whole)));
  } else {
    const auto frames =
        static_cast<uint32_t>(std::min<uint64_t>(uint64_t{packets} * in_.packetFrames, UINT32_MAX));
    // The codec gets all the bytes, not just whole, and its own answer says how many it used. This
    // matters for DV, where packetBytes is merely the least size of a frame.
    return in_.stage->run(bytes, frames, [this](const SoundDataRecord& decoded) {
      return encode(linearStage_->process({decoded.buffer, decoded.sampleCount * in_.linear.frameBytes()}));
    });
  }
  return whole.size();
}

Status SoundConverterRecord::takeSilence(size_t frames) {
  if (copiesPackets() && !out_.stage) {
    // Copied packets are filled with zero bytes, and frames that do not make up a whole packet are
    // dropped.
    queue_.resize(queue_.size() + frames / out_.packetFrames * out_.packetBytes);
    return Status::Ok;
  }
  if (wideStage_) return encode(wideStage_->process(std::vector<uint8_t>(frames * in_.packetBytes)));
  // Silence enters behind the decompressor, in the form that it would have produced. For unsigned
  // bytes that is 0x80, not zero.
  const std::vector<uint8_t> silence(frames * in_.linear.frameBytes(), in_.linear.silence());
  return encode(linearStage_->process(silence));
}

Status SoundConverterRecord::encode(ByteSpan linear) {
  if (linear.empty()) return Status::Ok;
  if (!out_.stage) {
    enqueue(linear);
    return Status::Ok;
  }
  const size_t frames = linear.size() / out_.linear.frameBytes();
  // Keeps count of the frames in the unfinished packet for flush(). With 64 frames to a packet,
  // 150 frames leave 22, and flush() adds 42 of silence.
  framesIntoPacket_ = (framesIntoPacket_ + frames) % out_.packetFrames;
  return compress(linear, frames);
}

Status SoundConverterRecord::compress(ByteSpan linear, size_t frames) {
  const auto keep = [this](const SoundDataRecord& coded) {
    enqueue({coded.buffer, coded.sampleCount / out_.packetFrames * out_.packetBytes});
    return Status::Ok;
  };
  return out_.stage->run(linear, static_cast<uint32_t>(frames), keep).status();
}

Status SoundConverterRecord::flush() {
  // The mark is set before the work, so a flush that fails is not repeated by a later call.
  // begin() clears it.
  if (std::exchange(flushed_, true)) return Status::Ok;
  // The order matters: the tail of the stage goes to the compressor first, since it changes
  // framesIntoPacket_, from which the padding is worked out.
  KV_TRY(encode(wideStage_ ? wideStage_->finish() : linearStage_->finish()));
  if (!out_.stage) return Status::Ok;
  // The outer remainder makes the padding zero, not a whole packet, when the last packet is
  // already full.
  const size_t missing = (out_.packetFrames - framesIntoPacket_) % out_.packetFrames;
  KV_TRY(encode(std::vector<uint8_t>(missing * out_.linear.frameBytes(), out_.linear.silence())));
  // Calls compress() directly because encode() returns early on empty input. The empty run lets
  // the compressor give out what it has held back.
  return compress({}, 0);
}

void SoundConverterRecord::deliver(void* output, uint32_t* packets, uint32_t* bytes) {
  // Whole packets alone are handed out: with 100 bytes queued, room for 70 and packets of 34, two
  // packets or 68 bytes go.
  const size_t count = std::min(queued(), capacity_) / out_.packetBytes;
  const size_t size = count * out_.packetBytes;
  std::copy_n(queue_.begin() + static_cast<ptrdiff_t>(delivered_), size, static_cast<uint8_t*>(output));
  delivered_ += size;
  // Moving the rest up only when it is the smaller part keeps a long input from being moved again and again.
  if (delivered_ >= queued()) {
    // The exchange yields the count to erase and sets delivered_ back to zero, as the queue now
    // starts with undelivered bytes.
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(std::exchange(delivered_, 0)));
  }
  Report(packets, count);
  Report(bytes, size);
}

}  // namespace kv
