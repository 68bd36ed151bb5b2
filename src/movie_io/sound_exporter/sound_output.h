// Where an export's sound goes: behind a head that is written first and again once the size is known.
#pragma once

#include <optional>

#include "movie_io/common/output_file.h"
#include "movie_io/sound_exporter/file_types.h"

namespace kv {

class SoundOutput {
 public:
  explicit SoundOutput(Handle resource) : type_(SoundFileType::Resource), resource_(resource) {}
  SoundOutput(SoundFileType type, Handle dataRef, FourCC dataRefType)
      : type_(type), dataRef_(dataRef), dataRefType_(dataRefType) {}

  // Only now is a file made or emptied. The description must last until the end.
  Status begin(Handle description);
  Status append(ByteSpan data);
  Status finish();

 private:
  Status writeHead();

  SoundFileType type_;
  Handle resource_ = nullptr;
  Handle dataRef_ = nullptr;
  FourCC dataRefType_ = 0;
  Handle description_ = nullptr;
  std::optional<OutputFile> file_;
  uint32_t dataBytes_ = 0;
};

}  // namespace kv
