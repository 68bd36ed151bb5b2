// 'wave' lists of any content given to the sound codecs that read them, through the host's converter as a
// client hands them over: first the intact atoms of a stored list with a terminator, then the list exactly as
// it came, closed by a terminator. The first byte picks the codec and the channels, a 16-bit size the list;
// what follows is the sound that the codec then converts.
#include <array>

#include "fuzz_host.h"
#include "host/sound_components.h"
#include "host/wave_list.h"
#include "support/sound_conversion.h"

namespace kv::fuzz {
namespace {

constexpr FourCC kNative = "sowt"_4cc;

struct Codec {
  FourCC format;
  bool compresses;  // from 16-bit samples to the format, and otherwise from the format to them
};

constexpr std::array kCodecs{
    Codec{kMsAdpcmFormat, false}, Codec{kDviAdpcmFormat, false}, Codec{"in24"_4cc, false},
    Codec{"in32"_4cc, false},     Codec{"fl32"_4cc, false},      Codec{"fl64"_4cc, false},
    Codec{"in24"_4cc, true},      Codec{"fl64"_4cc, true},       Codec{"HVK2"_4cc, true}};

// Whether a reader that goes by the atoms' sizes alone stops within the list or at the terminator after it:
// a list by address has nothing else to end it.
bool EndsWithin(Input list) {
  AtomWalker walker(list);
  while (walker.next()) {
  }
  const ByteSpan rest = walker.rest();
  return rest.empty() ||
         (rest.size() >= 4 && LoadBig<int32_t>(rest.data()) < static_cast<int32_t>(kAtomHeadSize));
}

std::vector<uint8_t> Terminated(Input list) {
  std::vector<uint8_t> bytes(list.begin(), list.end());
  for (const uint8_t byte : {0, 0, 0, 8, 0, 0, 0, 0}) bytes.push_back(byte);
  return bytes;
}

void Convert(Input input) {
  InputCursor cursor(input);
  const uint8_t choice = cursor.byte();
  const Codec& codec = kCodecs[choice % kCodecs.size()];
  const auto channels = static_cast<uint16_t>(1 + choice / kCodecs.size() % 2);
  const Input list = cursor.take(cursor.u16());
  const bool stored = choice / kCodecs.size() / 2 % 2 == 0;
  if (!stored && !EndsWithin(list)) return;
  std::vector<uint8_t> handed = stored ? TerminatedWaveList(list) : Terminated(list);
  test::SoundConversion conversion{test::SoundFormat(codec.format, channels, 22050),
                                   test::SoundFormat(kNative, channels, 22050)};
  if (codec.compresses) {
    std::swap(conversion.from, conversion.to);
    conversion.toList = std::move(handed);
  } else {
    conversion.fromList = std::move(handed);
  }
  conversion.pieceBytes = 1 + cursor.u16() % 4096;
  Ignore(conversion.run(cursor.rest()).status());
}

}  // namespace
}  // namespace kv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::fuzz::CheckedRun({data, size}, kv::fuzz::Convert);
  return 0;
}
