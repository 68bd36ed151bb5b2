// Everything in a stream or field before its scan data.
#pragma once

#include <array>
#include <cstdint>

#include "image_codecs/jpeg/jpeg_color.h"
#include "image_codecs/jpeg/jpeg_format.h"
#include "image_codecs/jpeg/jpeg_output.h"
#include "image_codecs/jpeg/jpeg_tables.h"

namespace kv::jpeg {

enum class Framing { Still, FieldA, FieldB };

// Exif data and a colour profile go out in pieces of this size.
inline constexpr size_t kMaxPieceSize = 32000;

struct JpegStreamPlan {
  int components() const { return gray ? 1 : 3; }
  int tables() const { return gray ? 1 : 2; }

  Framing framing = Framing::Still;
  int width = 0;
  int height = 0;
  bool gray = false;
  Sampling sampling;
  uint16_t restartInterval = 0;  // MCUs; 0 for none, as format B needs
  uint16_t dotsPerInchAcross = 0;
  uint16_t dotsPerInchDown = 0;
  std::array<QuantTable, 2> quantTables{};
  const JpegHuffmanTables* huffmanTables = nullptr;
  ByteSpan exif;  // empty for none; for a still image only
  ByteSpan colorProfile;
};

// A field's header, with room kept for it at `place` in the output until its sizes are known.
struct PendingFieldHeader {
  MjpegFieldHeader header;
  size_t place = 0;
};

PendingFieldHeader WriteJpegHeaders(const JpegStreamPlan& plan, JpegOutput& out);

}  // namespace kv::jpeg
