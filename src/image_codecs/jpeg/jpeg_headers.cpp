/*
 * Writes the tables and headers that come before the scan data, in one sequence that serves still
 * images and both Motion-JPEG formats. Format B leaves out the markers and the identification and
 * colour profile segments, and aligns the tables and the scan data. The offsets noted along the
 * way go back to the caller, who stores them in the room reserved for the field header. Failures
 * stick in the output, so the steps don't check for them.
 */
#include "image_codecs/jpeg/jpeg_headers.h"

#include <algorithm>
#include <string_view>

#include "base/numeric.h"
#include "base/zigzag.h"

namespace kv::jpeg {
namespace {

using namespace std::string_view_literals;

class HeaderWriter {
 public:
  HeaderWriter(const JpegStreamPlan& plan, JpegOutput& out)
      : plan_(plan), out_(out), start_(out.total()), hasMarkers_(plan.framing != Framing::FieldB) {}

  PendingFieldHeader write() {
    PendingFieldHeader field;
    if (hasMarkers_) writeIdentification();
    if (plan_.framing != Framing::Still) {
      if (hasMarkers_) beginSegment(kApp1, MjpegFieldHeader::kSize);
      // A position in the buffer, unlike the offsets below, which count from the start of the
      // field. It holds only as long as nothing is flushed.
      field.place = out_.size();
      out_.fill(MjpegFieldHeader::kSize);
    }
    // Each offset is taken just before its part is written; for an aligned part the padding goes
    // out first, so the offset points past it.
    field.header.quantTables = alignedOffset();
    writeQuantTableSegment();
    field.header.huffmanTables = alignedOffset();
    writeHuffmanTableSegment();
    if (plan_.restartInterval != 0) beginSegment(kDri, 2).big<uint16_t>(plan_.restartInterval);
    field.header.frameHeader = offset();
    writeFrameHeader();
    if (hasMarkers_) writeColorProfile();
    field.header.scanHeader = offset();
    writeScanHeader();
    field.header.scanData = alignedOffset();
    return field;
  }

 private:
  uint32_t offset() const { return static_cast<uint32_t>(out_.total() - start_); }

  // Only format B aligns.
  uint32_t alignedOffset() {
    // The 40 bytes of a format B field header are followed by 8 zeros, and the quantization tables
    // start at 48.
    if (!hasMarkers_) out_.fill(RoundUp<size_t>(offset(), kFieldAlignment) - offset());
    return offset();
  }

  JpegOutput& beginSegment(uint8_t marker, size_t payloadSize) {
    if (hasMarkers_) out_.byte(kMarkerPrefix).byte(marker);
    // The length counts its own two bytes: a payload of 14 is written as 16.
    return out_.big<uint16_t>(static_cast<uint16_t>(payloadSize + 2));
  }

  void writeIdentification() {
    constexpr auto kComment = "OrvexMark\n"sv;
    constexpr uint16_t kJfifVersion = 0x0101;
    constexpr uint8_t kPerInch = 1;
    out_.byte(kMarkerPrefix).byte(kSoi);
    // Exif data takes the place of the JFIF segment, and the resolution is then not written.
    if (!plan_.exif.empty()) {
      writeExif();
    } else {
      // The payload is 5 + 2 + 1 + 2 + 2 + 2 = 14 bytes.
      beginSegment(kApp0, 14).text("JFIF\0"sv).big<uint16_t>(kJfifVersion).byte(kPerInch);
      out_.big<uint16_t>(plan_.dotsPerInchAcross)
          .big<uint16_t>(plan_.dotsPerInchDown)
          .fill(2);  // no thumbnail
    }
    beginSegment(kCom, kComment.size()).text(kComment);
  }

  // Calls `beginPiece(index, size)` before each piece.
  template <class BeginPiece>
  void writeInPieces(ByteSpan data, BeginPiece beginPiece) {
    // Offering the buffer around each piece lets a sink empty it, so large data needs less room.
    // 70000 bytes go out as 32000, 32000 and 6000, with indexes 0 to 2; empty data makes no call.
    for (size_t start = 0; start < data.size(); start += kMaxPieceSize) {
      const ByteSpan piece = data.subspan(start, std::min(kMaxPieceSize, data.size() - start));
      out_.offer();
      beginPiece(start / kMaxPieceSize, piece.size());
      out_.write(piece);
    }
    if (!data.empty()) out_.offer();
  }

  void writeExif() {
    constexpr auto kIdentifier = "Exif\0\0"sv;
    constexpr size_t kMaxSize = 65522;
    // Keeps the 16-bit segment length from overflowing: at the limit it is 65522 + 6 + 2 = 65530.
    if (plan_.exif.size() > kMaxSize) return out_.fail(Status::BadParameter);
    beginSegment(kApp1, kIdentifier.size() + plan_.exif.size()).text(kIdentifier);
    // All pieces belong to the one segment begun above, so nothing goes between them.
    writeInPieces(plan_.exif, [](size_t, size_t) {});
  }

  void writeColorProfile() {
    constexpr auto kIdentifier = "ICC_PROFILE\0"sv;
    const size_t pieces = DivideRoundingUp(plan_.colorProfile.size(), kMaxPieceSize);
    // The number of a piece, counted from 1, and the count of pieces take one byte each in every
    // segment.
    if (pieces > UINT8_MAX) return out_.fail(Status::BadParameter);
    writeInPieces(plan_.colorProfile, [&](size_t index, size_t size) {
      beginSegment(kApp2, kIdentifier.size() + 2 + size)
          .text(kIdentifier)
          .byte(static_cast<uint8_t>(index + 1))
          .byte(static_cast<uint8_t>(pieces));
    });
  }

  void writeQuantTableSegment() {
    // Each table takes one byte for its id and 64 for its values.
    beginSegment(kDqt, 65 * plan_.tables());
    for (int table = 0; table < plan_.tables(); ++table) {
      out_.byte(static_cast<uint8_t>(table));
      // The plan holds the values row by row, while the segment has them in zigzag order.
      for (const uint8_t index : kZigzag) out_.byte(plan_.quantTables[table][index]);
    }
  }

  void writeHuffmanTableSegment() {
    // One walk serves both the sizing and the writing, so the length always fits what follows. The
    // ids run 0x00, 0x01, 0x10, 0x11, with the class, DC or AC, in the high four bits.
    const auto forEachTable = [&](auto visit) {
      for (int table = 0; table < plan_.tables(); ++table)
        visit(0x00 | table, plan_.huffmanTables->dc[table]);
      for (int table = 0; table < plan_.tables(); ++table)
        visit(0x10 | table, plan_.huffmanTables->ac[table]);
    };
    size_t size = 0;
    forEachTable(
        [&](int, const HuffmanTable& table) { size += 1 + table.counts.size() + table.symbolCount; });
    beginSegment(kDht, size);
    forEachTable([&](int classAndId, const HuffmanTable& table) {
      out_.byte(static_cast<uint8_t>(classAndId))
          .bytes(table.counts)
          .write(ByteSpan(table.symbols).first(table.symbolCount));
    });
  }

  void writeFrameHeader() {
    constexpr uint8_t kPrecision = 8;
    // Three components give 6 + 9 = 15 bytes: precision, height, width and count, then three bytes
    // for each component.
    beginSegment(kSof0, 6 + 3 * plan_.components()).byte(kPrecision);
    out_.big<uint16_t>(static_cast<uint16_t>(plan_.height)).big<uint16_t>(static_cast<uint16_t>(plan_.width));
    out_.byte(static_cast<uint8_t>(plan_.components()));
    // Sampling of 2 across and 1 down is written as 0x21. The table numbers must be those that
    // encodeBlock() uses.
    out_.byte(1).byte(static_cast<uint8_t>(plan_.sampling.across << 4 | plan_.sampling.down)).byte(kLuma);
    for (int id = 2; id <= plan_.components(); ++id)
      out_.byte(static_cast<uint8_t>(id)).byte(0x11).byte(kChroma);
  }

  void writeScanHeader() {
    beginSegment(kSos, 4 + 2 * plan_.components()).byte(static_cast<uint8_t>(plan_.components()));
    // The high four bits choose the DC table and the low four the AC table, 0 for luma and 1 for
    // chroma.
    for (int id = 1; id <= plan_.components(); ++id)
      out_.byte(static_cast<uint8_t>(id)).byte(id == 1 ? 0x00 : 0x11);
    out_.byte(0).byte(63).byte(0);  // all coefficients, in one pass
  }

  const JpegStreamPlan& plan_;
  JpegOutput& out_;
  size_t start_;
  bool hasMarkers_;
};

}  // namespace

PendingFieldHeader WriteJpegHeaders(const JpegStreamPlan& plan, JpegOutput& out) {
  return HeaderWriter(plan, out).write();
}

}  // namespace kv::jpeg
