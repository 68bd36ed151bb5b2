// A sound description taken apart, and put together again. In its handle the extensions follow the fixed
// part as big-endian flat atoms, just as a movie file stores them.
#pragma once

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "host/sound_description.h"

namespace kv::standin {

class SoundDescriptionParts {
 public:
  static Result<SoundDescriptionParts> Of(Handle description);

  // `Description` is that of version() or, for its first fields, of version 0.
  template <class Description>
  Description fixedPart() const {
    Description description;
    std::memcpy(&description, fixedPart_.data(), sizeof description);
    return description;
  }

  template <class Description>
  void setFixedPart(const Description& description) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&description);
    fixedPart_.assign(bytes, bytes + sizeof description);
  }

  int version() const { return fixedPart<SoundFormatDescription>().version; }

  std::optional<ByteSpan> extension(FourCC type) const;
  void add(FourCC type, ByteSpan payload);
  bool remove(FourCC type);

  std::vector<uint8_t> bytes() const;

 private:
  std::vector<uint8_t> fixedPart_;
  std::vector<std::pair<FourCC, std::vector<uint8_t>>> extensions_;
};

}  // namespace kv::standin
