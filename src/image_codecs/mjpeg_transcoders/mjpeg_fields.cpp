/*
 * Takes a frame of one or two fields apart and writes each field again in the other format. A
 * scanner for the source format checks the headers and collects a Field, and FieldWriter lays it
 * out anew, with or without markers and byte stuffing. Offsets count from the start of their own
 * field, so they are worked out afresh while writing and stored in the field header last.
 * RewriteFields runs scan and write for the first field, then for the second if the first one's
 * header points to it.
 */
#include "image_codecs/mjpeg_transcoders/mjpeg_fields.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/numeric.h"
#include "image_codecs/jpeg/jpeg_format.h"

namespace kv::jpeg {
namespace {

// A field in either format. Segments are given by their payloads, which follow the length.
struct Field {
  MjpegFieldHeader header;
  std::vector<uint8_t> quantTables;  // of all segments together; empty for none
  std::vector<uint8_t> huffmanTables;
  // These spans point into the source frame, which must outlive the field.
  ByteSpan frameHeader;
  ByteSpan scanHeader;
  ByteSpan scan;
};

ByteSpan ReadPayload(ByteReader& in) {
  // The length counts its own two bytes. One of 0 or 1 wraps to a huge size, so callers look at
  // in.ok() before they trust the payload.
  return in.bytes(in.big<uint16_t>() - size_t{2});
}

bool CheckMjpegQuantSegment(ByteSpan payload) {
  ByteReader in(payload);
  while (in.remaining() > 0) {
    const uint8_t precisionAndId = in.byte();
    // The low two bits number the table and 0x10 marks 16-bit entries, so a table takes 65 or 129
    // bytes with this one. A segment may hold several.
    if (precisionAndId & ~0x13) return false;
    in.skip(precisionAndId & 0x10 ? 128 : 64);
  }
  return in.ok();
}

bool CheckMjpegHuffmanSegment(ByteSpan payload) {
  ByteReader in(payload);
  while (in.remaining() > 0) {
    const uint8_t classAndId = in.byte();
    const ByteSpan counts = in.bytes(16);
    const size_t symbols = std::accumulate(counts.begin(), counts.end(), size_t{0});
    // Class and number can each be 0 or 1. The symbol count is the sum of the 16 counts, so a
    // table takes 17 bytes and its symbols.
    if ((classAndId & ~0x11) || symbols > 256) return false;
    in.skip(symbols);
  }
  return in.ok();
}

bool CheckMjpegFrameHeader(ByteSpan payload) {
  ByteReader in(payload);
  const uint8_t precision = in.byte();
  in.skip(4);
  const uint8_t components = in.byte();
  // Six bytes precede the three for each component, which makes 9 bytes for one component and 15
  // for three.
  if (precision != 8 || (components != 1 && components != 3) || in.remaining() != 3u * components)
    return false;
  while (in.remaining() > 0) {
    in.skip(1);
    const uint8_t sampling = in.byte();
    const bool isKnown = sampling == 0x11 || sampling == 0x12 || sampling == 0x21 || sampling == 0x22;
    if (in.byte() > 3 || (components == 3 && !isKnown)) return false;
  }
  return true;
}

bool CheckMjpegScanHeader(ByteSpan payload) {
  ByteReader in(payload);
  in.skip(size_t{2} * in.byte());
  // The tests read in stream order: a spectral range from 0 to 63 and no successive approximation,
  // as in baseline coding.
  return in.remaining() == 3 && in.byte() == 0 && in.byte() == 63 && in.byte() == 0;
}

bool HasHeaders(const Field& field) {
  return CheckMjpegFrameHeader(field.frameHeader) && CheckMjpegScanHeader(field.scanHeader);
}

uint8_t ReadMarker(ByteReader& in) {
  while (in.ok() && in.byte() != kMarkerPrefix) continue;
  // Repeated prefixes are fill bytes, so FF FF DB gives DB. FieldWriter pads format A in this way.
  uint8_t marker = kMarkerPrefix;
  while (marker == kMarkerPrefix) marker = in.byte();
  return marker;
}

Result<ByteSpan> ScanBetween(ByteSpan field, size_t start, size_t end) {
  // The order of start and end is tested first, as the subtraction below would wrap.
  if (start > end || end > field.size()) return Status::BadCodecData;
  return field.subspan(start, end - start);
}

Result<Field> ScanMjpegAField(ByteSpan bytes) {
  Field field;
  std::optional<MjpegFieldHeader> header;
  ByteReader in(bytes);
  if (!bytes.empty() && bytes[0] == kSos) return Status::BadCodecData;

  for (uint8_t marker = 0; marker != kSos;) {
    marker = ReadMarker(in);
    // These markers stand alone. Reading a length after one would swallow part of the next
    // segment.
    if (marker == kTem || (marker >= kRst0 && marker <= kEoi)) continue;
    const ByteSpan payload = ReadPayload(in);
    if (!in.ok()) return Status::BadCodecData;

    if (marker == kSof0) {
      field.frameHeader = payload;
    } else if (marker == kSos) {
      field.scanHeader = payload;
    } else if (marker == kDqt && CheckMjpegQuantSegment(payload)) {
      // Segments are joined because the field header has one offset for each kind of table.
      field.quantTables.insert(field.quantTables.end(), payload.begin(), payload.end());
    } else if (marker == kDht && CheckMjpegHuffmanSegment(payload)) {
      field.huffmanTables.insert(field.huffmanTables.end(), payload.begin(), payload.end());
    } else if (marker == kApp1 && MjpegFieldHeader::Read(payload)) {
      header = MjpegFieldHeader::Read(payload);
    } else {
      // Format B has no restart markers, and the scan cannot do without the padding and resets that come with
      // them.
      const bool isHarmless =
          marker >= kApp0 || marker == kDnl || (marker == kDri && ByteReader(payload).big<uint16_t>() == 0);
      // A DQT or DHT segment that failed its check ends here too, as does any frame type but SOF0.
      // An APP1 segment without a field header passes, since it is not below kApp0.
      if (!isHarmless) return Status::BadCodecData;
    }
  }
  if (!header || !HasHeaders(field)) return Status::BadCodecData;
  field.header = *header;
  KV_TRY_ASSIGN(field.scan, ScanBetween(bytes, in.position(), header->fieldSize));
  return field;
}

Result<Field> ScanMjpegBField(ByteSpan bytes, bool fromOldWriter, bool isFirst) {
  const std::optional<MjpegFieldHeader> header = MjpegFieldHeader::Read(bytes);
  if (!header) return Status::BadCodecData;
  // Any read outside the field clears this, so one test after all the payloads is enough.
  bool inside = true;
  const auto payloadAt = [&](uint32_t offset) {
    ByteReader in(bytes);
    in.seek(offset);
    const ByteSpan payload = ReadPayload(in);
    inside = inside && in.ok();
    return payload;
  };
  // Tables that fail their check count as absent.
  const auto tablesAt = [&](uint32_t offset, bool (*check)(ByteSpan)) {
    // Offset 0 stands for no table, which is also what writeTables returns for an empty payload.
    const ByteSpan payload = offset != 0 ? payloadAt(offset) : ByteSpan();
    return check(payload) ? std::vector(payload.begin(), payload.end()) : std::vector<uint8_t>();
  };

  Field field{*header, tablesAt(header->quantTables, CheckMjpegQuantSegment),
              tablesAt(header->huffmanTables, CheckMjpegHuffmanSegment), payloadAt(header->frameHeader),
              payloadAt(header->scanHeader)};
  if (!inside || !HasHeaders(field)) return Status::BadCodecData;
  // With an old writer and a nextField of 5000, the first scan ends at 5000 whatever fieldSize
  // says, and the second field runs to the end of the frame.
  const size_t end = !fromOldWriter                      ? header->fieldSize
                     : isFirst && header->nextField != 0 ? header->nextField
                                                         : bytes.size();
  KV_TRY_ASSIGN(field.scan, ScanBetween(bytes, header->scanData, end));
  return field;
}

// Also drops the markers in the scan.
void RemoveByteStuffing(ByteSpan scan, ByteWriter& out) {
  while (!scan.empty()) {
    // 12 FF 00 34 FF D9 becomes 12 FF 34: a stuffed prefix is kept without its zero, and a marker
    // goes with both its bytes. Without a prefix, `plain` is the full size and the loop ends.
    const size_t plain = std::ranges::find(scan, kMarkerPrefix) - scan.begin();
    const bool isStuffed = plain + 1 < scan.size() && scan[plain + 1] == 0;
    out.bytes(scan.first(plain + isStuffed));
    scan = scan.subspan(std::min(plain + 2, scan.size()));
  }
}

class FieldWriter {
 public:
  // Offsets count from the present end of `out`, so every field needs a writer of its own.
  FieldWriter(ByteWriter& out, bool isFormatA) : out_(out), start_(out.size()), isFormatA_(isFormatA) {}

  Status write(const Field& field, bool isLast) {
    // The 16-bit length includes its own two bytes. Joined tables can exceed it even if each
    // source segment did not.
    if (std::max(field.quantTables.size(), field.huffmanTables.size()) > UINT16_MAX - 2)
      return Status::BadCodecData;
    if (isFormatA_)
      out_.byte(kMarkerPrefix)
          .byte(kSoi)
          .byte(kMarkerPrefix)
          .byte(kApp1)
          .big<uint16_t>(MjpegFieldHeader::kSize + 2);
    // The offsets are known only once the rest is written, so the header's place is filled now and
    // overwritten at the end.
    const size_t headerPlace = out_.size();
    out_.fill(MjpegFieldHeader::kSize);

    MjpegFieldHeader header;
    header.quantTables = writeTables(kDqt, field.quantTables);
    header.huffmanTables = writeTables(kDht, field.huffmanTables);
    header.frameHeader = writeSegment(kSof0, field.frameHeader);
    header.scanHeader = writeSegment(kSos, field.scanHeader);
    header.scanData = isFormatA_ ? offset() : align();
    writeScan(field.scan);
    // In format A the field size leaves out the padding after the end marker; in format B nothing
    // is padded here and both sizes agree.
    header.fieldSize = offset();
    header.paddedSize = isFormatA_ ? align() : offset();
    header.nextField = isLast ? 0 : header.paddedSize;

    if (!out_.ok()) return Status::BadCodecData;
    header.store(out_.written().subspan(headerPlace));
    return Status::Ok;
  }

 private:
  uint32_t offset() const { return static_cast<uint32_t>(out_.size() - start_); }

  uint32_t align() {
    // In format A the padding is made of prefix bytes, which a reader skips as fill before the
    // next marker.
    out_.fill(RoundUp<size_t>(offset(), kFieldAlignment) - offset(), isFormatA_ ? kMarkerPrefix : 0);
    return offset();
  }

  // Each of the next two answers where the segment starts.
  uint32_t writeSegment(uint8_t marker, ByteSpan payload) {
    // In format A this is the place of the marker, in format B that of the length.
    const uint32_t start = offset();
    if (isFormatA_) out_.byte(kMarkerPrefix).byte(marker);
    out_.big<uint16_t>(static_cast<uint16_t>(payload.size() + 2)).bytes(payload);
    return start;
  }

  uint32_t writeTables(uint8_t marker, ByteSpan payload) {
    if (payload.empty()) return 0;
    if (isFormatA_) align();
    return writeSegment(marker, payload);
  }

  void writeScan(ByteSpan scan) {
    if (!isFormatA_) return RemoveByteStuffing(scan, out_);
    AddByteStuffing(scan, [&](ByteSpan piece) { out_.bytes(piece); });
    out_.byte(kMarkerPrefix).byte(kEoi);
  }

  ByteWriter& out_;
  size_t start_;
  bool isFormatA_;
};

// `scan(bytes, isFirst)` reads the field at the start of `bytes`.
template <class Scan>
Status RewriteFields(ByteSpan frame, bool toFormatA, ByteWriter& out, Scan scan) {
  KV_TRY_ASSIGN(const Field first, scan(frame, true));
  const size_t next = first.header.nextField;
  KV_TRY(FieldWriter(out, toFormatA).write(first, next == 0));
  if (next == 0) return Status::Ok;
  // The offset comes from the frame and may lie past its end, where subspan is undefined; the
  // limit turns that into an empty span.
  KV_TRY_ASSIGN(const Field second, scan(frame.subspan(std::min(next, frame.size())), false));
  // Written as the last one whatever its own nextField says, so a frame has two fields at most.
  return FieldWriter(out, toFormatA).write(second, true);
}

}  // namespace

Status RewriteAsFormatB(ByteSpan frame, ByteWriter& out) {
  return RewriteFields(frame, false, out, [](ByteSpan bytes, bool) { return ScanMjpegAField(bytes); });
}

Status RewriteAsFormatA(ByteSpan frame, bool fromOldWriter, ByteWriter& out) {
  return RewriteFields(frame, true, out, [&](ByteSpan bytes, bool isFirst) {
    return ScanMjpegBField(bytes, fromOldWriter, isFirst);
  });
}

}  // namespace kv::jpeg
