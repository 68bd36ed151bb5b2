#include "host/wave_list.h"

#include "base/byte_reader.h"

namespace kv {
namespace {

constexpr FourCC kTerminatorAtom = 0;

std::vector<uint8_t> Terminate(ByteBuilder& list) {
  WriteFlatAtom(list, kTerminatorAtom, [] {});
  return list.take();
}

}  // namespace

WaveExtensionAtomList WaveExtensionAtomList::At(const void* firstAtom) {
  const auto* start = static_cast<const uint8_t*>(firstAtom);
  if (!start) return {};
  for (size_t length = 0;;) {
    const auto size = LoadBig<int32_t>(start + length);
    if (size < static_cast<int32_t>(kAtomHeadSize)) return {{start, length}, true};
    if (LoadBig<FourCC>(start + length + 4) == kTerminatorAtom) return {{start, length}, false};
    length += static_cast<size_t>(size);
  }
}

bool WaveExtensionAtomList::belongsTo(FourCC format) const {
  for (AtomWalker walker(atoms); const auto atom = walker.next();) {
    if (atom->type == kWaveFormatAtom && ByteReader(atom->payload).big<FourCC>() != format) return false;
  }
  return true;
}

std::optional<std::endian> WaveExtensionAtomList::byteOrder() const {
  std::optional<std::endian> order;
  for (AtomWalker walker(atoms); const auto atom = walker.next();) {
    if (atom->type == kWaveByteOrderAtom && atom->payload.size() >= 2) {
      order = atom->payload[1] ? std::endian::little : std::endian::big;
    }
  }
  return order;
}

std::vector<uint8_t> TerminatedWaveList(ByteSpan stored) {
  ByteBuilder list;
  for (AtomWalker walker(stored); const auto atom = walker.next();) {
    if (atom->type == kTerminatorAtom) break;
    WriteFlatAtom(list, atom->type, [&] { list.bytes(atom->payload); });
  }
  return Terminate(list);
}

std::vector<uint8_t> PcmWaveList(FourCC format, std::endian order) {
  ByteBuilder list;
  WriteFlatAtom(list, kWaveFormatAtom, [&] { list.big<FourCC>(format); });
  WriteFlatAtom(list, kWaveByteOrderAtom, [&] { list.big<uint16_t>(order == std::endian::little); });
  return Terminate(list);
}

}  // namespace kv
