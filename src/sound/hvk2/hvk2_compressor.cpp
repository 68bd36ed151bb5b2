// The HVK2 music compressor: gathers five blocks of 16-bit sound and hands out one packet for each call.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/byte_reader.h"
#include "host/modal_dialog.h"
#include "host/sound.h"
#include "host/system.h"
#include "host/wave_list.h"
#include "sound/common/sound_compressor.h"
#include "sound/hvk2/hvk2_encoder.h"

namespace kv::hvk2 {
namespace {

using sound::SoundLink;

constexpr FourCC kFormat = "HVK2"_4cc;
constexpr FourCC kConfigurationAtom = "HVCA"_4cc;

constexpr int16_t kOptionsDialog = -18917;
constexpr int16_t kBitRatePopup = 3;
// In the order of the popup's items, which count from 1.
constexpr int32_t kBitRates[] = {8000, 10000, 12000, 16000, 20000, 24000, 32000, 40000, 48000};

// The output record points into `packet`, a member of this same record, so the record must not
// move while it is in use. That is why its handle stays locked.
struct Hvk2CompressorGlobals : SoundLink {
  Hvk2CompressorGlobals() {
    output() = {.format = kFormat, .sampleSize = 16, .sampleCount = kMaxBlockSize, .buffer = packet.data()};
  }

  Handle storage = nullptr;  // that holds this record, locked
  Hvk2CodecParameters parameters = DeriveHvk2FrameParameters({});

  // From play to stop, with the parameters that held at its start.
  std::optional<Hvk2CodecParameters> playing;
  // Made at open, and made ready at play for the parameters then, unless their bit rate is too low.
  std::unique_ptr<Hvk2EncoderState> encoder;
  // False when the bit rate at play was below the least, in which case silent calls still hand out
  // zeroed packets.
  bool encoderReady = false;

  // Counts the samples of all channels, not frames. The samples before this index are sound still
  // to be encoded, and what lies behind it is stale until filled or zeroed.
  size_t windowSamples = 0;
  std::array<int16_t, kWindowBlocks * kMaxBlockSize * sound::kMaxChannels> window{};
  std::array<uint8_t, kMaxPacketSize> packet{};
};

// These limits keep `window` and `packet` from overflowing, as both are arrays of fixed size.
bool SizesFit(const Hvk2CodecParameters& parameters) {
  return parameters.blockSize > 0 && parameters.blockSize <= kMaxBlockSize && parameters.packetSize > 0 &&
         parameters.packetSize <= kMaxPacketSize;
}

// The encoder derives the sizes anew, so those have to fit as well as the stated ones.
Status Adopt(Hvk2CompressorGlobals& globals, const Hvk2CodecParameters& parameters) {
  const bool usable = (parameters.channels == 1 || parameters.channels == 2) &&
                      parameters.sampleRate <= UINT16_MAX && SizesFit(parameters) &&
                      SizesFit(DeriveHvk2FrameParameters(parameters));
  if (usable) globals.parameters = parameters;
  return usable ? Status::Ok : Status::BadParameter;
}

// Works on a copy and derives the sizes again, so a refused value leaves the current parameters
// whole. A change during play shows in the answers of `Hvk2CompressorGetInfo` at once, but reaches
// the encoder only at the next play.
Status Change(Hvk2CompressorGlobals& globals, int32_t Hvk2CodecParameters::*field, int32_t value) {
  Hvk2CodecParameters changed = globals.parameters;
  changed.*field = value;
  return Adopt(globals, DeriveHvk2FrameParameters(changed));
}

// Writes the format atom, the configuration as seven big-endian 32-bit values (28 bytes), and an
// empty atom of type 0 as the end. The values go out in the order of the struct's fields, which
// `SetWaveList` relies on.
Status GetWaveList(const Hvk2CodecParameters& parameters, Handle* list) {
  if (!list) return Status::BadParameter;
  ByteBuilder out;
  WriteFlatAtom(out, kWaveFormatAtom, [&] { out.big<FourCC>(kFormat); });
  WriteFlatAtom(out, kConfigurationAtom, [&] {
    for (const int32_t value : std::bit_cast<std::array<int32_t, 7>>(parameters)) out.big<int32_t>(value);
  });
  WriteFlatAtom(out, 0, DoNothing);
  return HostMemCopyBytesToNewHandle(out.written().data(), list, out.size());
}

Status SetWaveList(Hvk2CompressorGlobals& globals, const void* firstAtom) {
  if (!firstAtom) return Status::BadParameter;
  const auto list = WaveExtensionAtomList::At(firstAtom);
  AtomWalker walker(list.atoms);
  while (const auto atom = walker.next()) {
    ByteReader in(atom->payload);
    const auto word = [&] { return in.big<int32_t>(); };
    // The format is read only from its own atom. When the read itself runs short, the atom is bad
    // rather than of another format.
    if (atom->type == kWaveFormatAtom && in.big<FourCC>() != kFormat)
      return in.ok() ? Status::WrongFormat : Status::BadAtom;
    if (atom->type != kConfigurationAtom) continue;
    // Braces make the seven reads run from left to right, which parentheses would not promise.
    const Hvk2CodecParameters stored{word(), word(), word(), word(), word(), word(), word()};
    KV_TRY(in.ok() ? Adopt(globals, stored) : Status::BadAtom);
  }
  // Damage is reported only after the walk, so a configuration adopted on the way stays in force
  // even when the answer is an error.
  return list.damaged ? Status::BadAtom : Status::Ok;
}

Status RunOptionsDialog(Hvk2CompressorGlobals& globals) {
  const ModalDialog dialog(globals.self, kOptionsDialog, ModalDialog::kPlainLook);
  if (dialog.status() != Status::Ok) return Status::Ok;
  const auto* current = std::ranges::find(kBitRates, globals.parameters.bitRate);
  // A rate outside the table, such as one from a wave list, leaves the popup as the dialog set it
  // up.
  if (current != std::end(kBitRates))
    dialog.setValue(kBitRatePopup, static_cast<int>(current - kBitRates) + 1);
  if (!dialog.run([](int16_t) {})) return Status::Ok;
  // Item 1 is 8000 and item 9 is 48000. The clamp keeps a popup without a choice, value 0, from
  // reading before the table.
  return Change(globals, &Hvk2CodecParameters::bitRate,
                kBitRates[std::clamp<int>(dialog.value(kBitRatePopup), 1, std::size(kBitRates)) - 1]);
}

Status Hvk2CompressorGetInfo(Hvk2CompressorGlobals& globals, SoundSourceId id, FourCC code, void* info) {
  const Hvk2CodecParameters& parameters = globals.parameters;
  switch (code) {
    case kSoundInfoCompression:
      if (auto* answer = static_cast<SoundCompressionInfo*>(info)) {
        // The packet format counts bytes for one channel, while `bytesPerFrame` holds the whole
        // packet: a stereo packet of 400 bytes is given as 200 and 400.
        KV_TRY(sound::AnswerPacketFormat({kFormat, static_cast<uint16_t>(parameters.blockSize),
                                          static_cast<uint16_t>(parameters.packetSize / parameters.channels)},
                                         answer));
        answer->bytesPerFrame = static_cast<uint16_t>(parameters.packetSize);
      }
      return Status::Ok;
    case kSoundInfoWaveList:
    case kSoundInfoCompressorWaveList:
      return GetWaveList(parameters, static_cast<Handle*>(info));
    case kSoundInfoOptionsDialog:
      return info ? sound::AnswerInfo<uint16_t>(info, 1) : Status::Ok;
    default:
      return globals.askSource(id, code, info);
  }
}

Status Hvk2CompressorSetInfo(Hvk2CompressorGlobals& globals, SoundSourceId id, FourCC code,
                             const void* info) {
  const auto* bytes = static_cast<const uint8_t*>(info);
  switch (code) {
    // The rate is 16.16 fixed point, so the shift keeps whole hertz: 0xAC440000 becomes 44100.
    case kSoundInfoInputRate:
      return info ? Change(globals, &Hvk2CodecParameters::sampleRate,
                           static_cast<int32_t>(LoadLittle<UnsignedFixed>(bytes) >> 16))
                  : Status::Ok;
    case kSoundInfoInputChannels:
      return info ? Change(globals, &Hvk2CodecParameters::channels, LoadLittle<uint16_t>(bytes)) : Status::Ok;
    case kSoundInfoCompression:
      return Status::Ok;
    case kSoundInfoWaveList:
    case kSoundInfoCompressorWaveList:
      return SetWaveList(globals, info);
    case kSoundInfoOptionsDialog:
      return RunOptionsDialog(globals);
    default:
      return globals.tellSource(id, code, info);
  }
}

Status Hvk2CompressorSetOutput(Hvk2CompressorGlobals& globals, const SoundDataRecord* requested,
                               SoundDataRecord** actual) {
  if (!requested || !actual) return Status::BadParameter;
  // The packets have just this one form. On a match `actual` is left unwritten.
  if (requested->format == kFormat && requested->sampleSize == 16) return Status::Ok;
  return globals.answerOutputRequest(false, *requested, actual);
}

// The record lives in a locked handle, as the host's sound components keep theirs.
Status Hvk2CompressorOpen(ComponentInstance self) {
  using Globals = Hvk2CompressorGlobals;
  static_assert(alignof(Globals) <= 8, "host memory is aligned to 8 bytes");
  const Handle storage = HostAllocateClearedHandle(sizeof(Globals));
  if (!storage) return Status::OutOfMemory;
  HostLockHandle(storage);
  Globals* globals = nullptr;
  try {
    // The record is built in place inside the handle, so nothing destroys it by itself: each way
    // out after this point has to run the destructor before it disposes of the handle.
    globals = new (*storage) Globals();
  } catch (const std::bad_alloc&) {
    HostMemDisposeHandle(storage);
    return Status::OutOfMemory;
  }
  HostSetComponentInstanceStorage(self, globals);
  globals->storage = storage;
  globals->self = self;
  try {
    globals->encoder = std::make_unique<Hvk2EncoderState>(globals->parameters);
  } catch (const std::bad_alloc&) {
    // Undone in reverse order. The instance must let go of the pointer before the memory behind it
    // goes.
    HostSetComponentInstanceStorage(self, nullptr);
    globals->~Globals();
    HostMemDisposeHandle(storage);
    return Status::OutOfMemory;
  }
  return Status::Ok;
}

Status Hvk2CompressorClose(Hvk2CompressorGlobals* globals) {
  // There is no record when the open failed.
  if (!globals) return Status::Ok;
  // Copied out first, because the handle is stored in the very record that the destructor ends.
  const Handle storage = globals->storage;
  HostSetComponentInstanceStorage(globals->self, nullptr);
  globals->output().sampleCount = 0;
  globals->~Hvk2CompressorGlobals();  // the encoder, and then the source
  HostMemDisposeHandle(storage);
  return Status::Ok;
}

// A bit rate below the encoder's least leaves it unready, and the call does not say so.
void InitializeHvk2Encoder(Hvk2CompressorGlobals& globals) {
  // Both playing and fetching call this, and whichever comes first starts the play. Until the
  // stop, later calls leave the encoder and its parameters alone.
  if (globals.playing) return;
  globals.encoderReady = globals.parameters.bitRate >= kMinBitRate;
  if (globals.encoderReady) {
    // A wave list may state sizes other than the derived ones. The encoder derives its own, so the
    // packets handed out have to follow the same sizes.
    globals.parameters = DeriveHvk2FrameParameters(globals.parameters);
    globals.encoder = std::make_unique<Hvk2EncoderState>(globals.parameters);
  }
  globals.playing = globals.parameters;
}

Status Hvk2CompressorPlaySourceBuffer(Hvk2CompressorGlobals& globals, SoundSourceId id,
                                      SoundParameterBlock* block, uint32_t actions) {
  InitializeHvk2Encoder(globals);
  return sound::SoundLinkPlaySourceBuffer(globals, id, block, actions);
}

// What the window holds stays for the next play.
Status Hvk2CompressorStopSource(Hvk2CompressorGlobals& globals, int16_t count, SoundSourceId* sources) {
  // Without this the next play would go on with the old parameters and the old encoder.
  globals.playing.reset();
  globals.output().sampleCount = 0;
  return sound::SoundLinkStopSource(globals, count, sources);
}

// Ends when the window is full, or the source has nothing more for now.
Status FillWindow(Hvk2CompressorGlobals& globals, size_t capacity, size_t channels) {
  // Stops as soon as there is no room for one more frame of all channels.
  // `Hvk2CompressorGetSourceData` tests the same condition to learn whether the window is full.
  while (globals.windowSamples + channels <= capacity) {
    if (!globals.pending || globals.pending->sampleCount == 0) KV_TRY(globals.fetch());
    SoundDataRecord& record = *globals.pending;
    if (record.sampleCount == 0 || !record.buffer) break;
    KV_TRY(sound::CheckLinearSource(record, sound::SampleWidth::Word));
    // The window interleaves by the channel count fixed at play, so a record with another count
    // cannot be mixed in.
    if (record.channels != channels) return Status::BadParameter;

    // Takes what fits and leaves the rest of the record for a later call. With room for 100 stereo
    // frames and a record of 300, the buffer moves on by 400 bytes and 200 frames remain.
    const size_t frames = std::min<size_t>((capacity - globals.windowSamples) / channels, record.sampleCount);
    std::memcpy(&globals.window[globals.windowSamples], record.buffer, frames * channels * sizeof(int16_t));
    globals.windowSamples += frames * channels;
    record.buffer += frames * channels * sizeof(int16_t);
    record.sampleCount -= static_cast<uint32_t>(frames);
  }
  return Status::Ok;
}

// Each packet is encoded from a window of five blocks, which then slides on by one. The first
// packet therefore waits for five blocks, and each later one for a single new block, until the
// source ends.
Status Hvk2CompressorGetSourceData(Hvk2CompressorGlobals& globals, SoundDataRecord** result) {
  if (!result) return Status::BadParameter;
  InitializeHvk2Encoder(globals);
  // Sizes come from the parameters fixed at play, since a change to the others in mid-play would
  // no longer match the window or the encoder.
  const Hvk2CodecParameters& parameters = *globals.playing;
  const size_t blockSamples = static_cast<size_t>(parameters.blockSize) * parameters.channels;
  const size_t capacity = kWindowBlocks * blockSamples;
  KV_TRY(FillWindow(globals, capacity, parameters.channels));

  // A source marks the end of its sound with a record that has no buffer.
  const bool isFull = globals.windowSamples + parameters.channels > capacity;
  // A window that is not full while the source still has a buffer means that more sound may come,
  // so no frames are handed out and the samples are kept. `pending` is set here, as filling
  // stopped short on a record.
  if (!isFull && (globals.windowSamples == 0 || globals.pending->buffer))
    return globals.handOut(globals.packet.data(), 0, result);

  const std::span window(globals.window);
  // At the end of the sound, silence fills the window. If 3.5 blocks are left, four more packets
  // follow, each dropping one block, and then the window is empty.
  std::ranges::fill(window.subspan(globals.windowSamples), 0);
  const MutableByteSpan packet = MutableByteSpan(globals.packet).first(parameters.packetSize);
  // An encoder that is not ready leaves the packets empty, at their size.
  if (globals.encoderReady) {
    globals.encoder->encodeFrame(window.first(capacity), packet);
  } else {
    std::ranges::fill(packet, 0);
  }
  // The places freed at the end hold no defined values. The next call overwrites them with sound
  // or silence before encoding.
  std::shift_left(window.begin(), window.end(), static_cast<ptrdiff_t>(blockSamples));
  // The last remainder can be shorter than a block, and the minimum keeps the unsigned count from
  // wrapping.
  globals.windowSamples -= std::min(globals.windowSamples, blockSamples);
  return globals.handOut(globals.packet.data(), parameters.blockSize, result);
}

// True asks the host not to register the component: it needs the sound services of version 3.
bool Hvk2CompressorRegister() {
  constexpr uint32_t kHasSoundComponents = 0x8;
  // The major version is in the top byte, so 0x03000000 is the least that registers.
  return !HasSystemAttribute("snd "_4cc, kHasSoundComponents) || HostGetSoundServicesVersion() >> 24 < 3;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<Hvk2CompressorGlobals>(
    On<ComponentOpen, Hvk2CompressorOpen>,
    On<ComponentClose, Hvk2CompressorClose>,
    On<ComponentVersion, ReturnVersion<0x00010028>>,
    On<ComponentRegister, Hvk2CompressorRegister>,
    On<SoundComponentSetSource, sound::SoundLinkSetSource>,
    On<SoundComponentGetSourceData, Hvk2CompressorGetSourceData>,
    On<SoundComponentSetOutput, Hvk2CompressorSetOutput>,
    On<SoundComponentGetInfo, Hvk2CompressorGetInfo>,
    On<SoundComponentSetInfo, Hvk2CompressorSetInfo>,
    On<SoundComponentStopSource, Hvk2CompressorStopSource>,
    On<SoundComponentPlaySourceBuffer, Hvk2CompressorPlaySourceBuffer>,
    Refuse<INT16_MIN, 255>,
    DelegateTo<&SoundLink::source>);
// clang-format on

}  // namespace

KV_EXPORT_COMPONENT(HVK2Compressor, kRoutines);

}  // namespace kv::hvk2
