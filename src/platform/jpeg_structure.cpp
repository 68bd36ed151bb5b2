/*
 * Walks a JPEG stream marker by marker and judges its structure without decoding pixels. Each
 * segment's payload is checked as it comes, and what it defines (frame, tables, restart interval)
 * is kept as state that later scan headers are checked against. A scan header in turn sets the
 * restart count and least length that the coded data right after it must meet. The first failed
 * check ends the walk with a refusal. The sampling question reads the components that the walk has
 * filled in, so it is asked after a successful walk.
 */
#include "platform/jpeg_structure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "base/byte_reader.h"

namespace kv {
namespace {

constexpr uint8_t kPrefix = 0xFF;
constexpr uint8_t kStartOfImage = 0xD8;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kQuantTables = 0xDB;
constexpr uint8_t kRestartInterval = 0xDD;
constexpr uint8_t kHuffmanTables = 0xC4;
constexpr uint8_t kArithmeticConditioning = 0xCC;
constexpr uint8_t kFirstRestart = 0xD0;
constexpr uint8_t kLastRestart = 0xD7;
constexpr uint8_t kFirstApplication = 0xE0;
constexpr uint8_t kLastApplication = 0xEF;
constexpr uint8_t kComment = 0xFE;

constexpr int kTableSlots = 4;
constexpr int kMostComponents = 4;
constexpr int kMostSampling = 4;
constexpr int kMostBlocksPerMcu = 10;  // of an interleaved scan
constexpr int kCoefficients = 64;
constexpr int kMostPointTransform = 13;
constexpr int kMostDcCategory = 15;

// The frame types that a reader here decodes: 8-bit DCT frames, sequential or progressive, with Huffman or
// arithmetic coding. Lossless and hierarchical frames are read by neither.
enum class Process { Sequential, Progressive };
struct FrameType {
  uint8_t marker;
  Process process;
  bool arithmetic;
};
constexpr FrameType kFrameTypes[] = {{0xC0, Process::Sequential, false},
                                     {0xC1, Process::Sequential, false},
                                     {0xC2, Process::Progressive, false},
                                     {0xC9, Process::Sequential, true},
                                     {0xCA, Process::Progressive, true}};
// Wider than kFrameTypes: 0xC3, for one, passes here and is refused by frameHeader. The three
// codes left out lie in the same range but start no frame.
constexpr bool IsFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != kHuffmanTables && marker != kArithmeticConditioning &&
         marker != 0xC8;
}

struct FrameComponent {
  uint8_t id = 0;
  int horizontal = 0;
  int vertical = 0;
  int quantTable = 0;
  // Set by the first scan that codes the component. A sequential frame allows no second one, and
  // endOfImage asks for it in each component.
  bool scanned = false;
  // For each coefficient, the point transform of the last scan that coded it; -1 before the first.
  std::array<int8_t, kCoefficients> progression{};
};

int DivideUp(int value, int by) {
  return (value + by - 1) / by;
}

// Good for one walk, as nothing resets its state. It keeps a view of the stream, so the bytes must
// outlive it.
class StructureCheck {
 public:
  explicit StructureCheck(ByteSpan stream) : stream_(stream) {}

  // The stream must begin with the start marker itself and reach an end marker; running out of
  // markers is a refusal. Bytes after the end marker are not looked at.
  bool wellFormed() {
    if (stream_.size() < 2 || stream_[0] != kPrefix || stream_[1] != kStartOfImage) return false;
    at_ = 2;
    while (const std::optional<uint8_t> marker = nextMarker()) {
      if (*marker == kEndOfImage) return endOfImage();
      if (!segment(*marker)) return false;
    }
    return false;
  }

  // The other components alike, and the first sampled at 1x1, 2x1, 1x2, 2x2 or 4x1 times their factors.
  bool commonSampling() const {
    // A lone component has nothing to be sampled against, so its factors don't matter. The second
    // component read below exists only past this line.
    if (componentCount_ == 1) return true;
    const FrameComponent& first = components_[0];
    const FrameComponent& second = components_[1];
    const auto likeSecond = [&](const FrameComponent& component) {
      return component.horizontal == second.horizontal && component.vertical == second.vertical;
    };
    if (!std::all_of(components_.begin() + 1, components_.begin() + componentCount_, likeSecond) ||
        first.horizontal % second.horizontal != 0 || first.vertical % second.vertical != 0)
      return false;
    constexpr std::pair<int, int> kRatios[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {4, 1}};
    // Only the ratio counts: 4x2 over 2x1 gives 2x2 and is found, as is 2x2 over 1x1. The
    // remainder test above has refused uneven ones such as 3 over 2, and a first component sampled
    // more coarsely than the second. frameHeader refuses factors of 0, so the divisions hold.
    const std::pair ratio(first.horizontal / second.horizontal, first.vertical / second.vertical);
    return std::ranges::find(kRatios, ratio) != std::end(kRatios);
  }

 private:
  // Fill bytes may come before a marker; anything else there is damage.
  std::optional<uint8_t> nextMarker() {
    // Returns the code behind the prefix and leaves at_ on the byte after it. FF FF DB yields DB,
    // like FF DB.
    if (at_ >= stream_.size() || stream_[at_] != kPrefix) return std::nullopt;
    while (at_ < stream_.size() && stream_[at_] == kPrefix) ++at_;
    if (at_ >= stream_.size()) return std::nullopt;
    return stream_[at_++];
  }

  bool segment(uint8_t marker) {
    if (at_ + 2 > stream_.size()) return false;
    const size_t length = size_t{stream_[at_]} << 8 | stream_[at_ + 1];
    // The length counts its own two bytes, so 2 means an empty payload and less is impossible.
    // Comparing with what is left of the stream avoids a sum that runs past its end.
    if (length < 2 || length > stream_.size() - at_) return false;
    const ByteSpan payload = stream_.subspan(at_ + 2, length - 2);
    // Moved before the payload is read, since entropyCodedSegment takes at_ as the start of the
    // coded data behind a scan header.
    at_ += length;
    if (IsFrameMarker(marker)) return frameHeader(marker, payload);
    if (marker == kStartOfScan) return scanHeader(payload) && entropyCodedSegment();
    if (marker == kQuantTables) return quantTables(payload);
    if (marker == kHuffmanTables) return huffmanTables(payload);
    if (marker == kArithmeticConditioning) return arithmeticConditioning(payload);
    if (marker == kRestartInterval) return restartInterval(payload);
    // Of the rest, only application data and comments: no restart marker outside a scan, second start of
    // image, line count or reserved marker.
    return (marker >= kFirstApplication && marker <= kLastApplication) || marker == kComment;
  }

  bool frameHeader(uint8_t marker, ByteSpan payload) {
    const FrameType* type = std::ranges::find(kFrameTypes, marker, &FrameType::marker);
    // One frame a stream; a second frame header is refused, as is a type that is not in the table.
    if (frame_ || type == std::end(kFrameTypes)) return false;
    frame_ = type;
    ByteReader in(payload);
    const uint8_t precision = in.byte();
    height_ = in.big<uint16_t>();
    width_ = in.big<uint16_t>();
    componentCount_ = in.byte();
    // The payload must be exactly 6 bytes and 3 for each component, 15 for three. A height of 0
    // would leave the number of lines to a later line count marker, which segment() refuses.
    if (precision != 8 || height_ == 0 || width_ == 0 || componentCount_ < 1 ||
        componentCount_ > kMostComponents || payload.size() != 6 + size_t{3} * componentCount_)
      return false;
    for (int index = 0; index < componentCount_; ++index) {
      FrameComponent& component = components_[index];
      component.id = in.byte();
      const uint8_t sampling = in.byte();
      component.horizontal = sampling >> 4;
      component.vertical = sampling & 0xF;
      component.quantTable = in.byte();
      component.progression.fill(-1);
      // The duplicate search covers the components before this one; including this one would make
      // it find itself.
      if (component.horizontal < 1 || component.horizontal > kMostSampling || component.vertical < 1 ||
          component.vertical > kMostSampling || component.quantTable >= kTableSlots ||
          findComponent(component.id, index))
        return false;
      mostHorizontal_ = std::max(mostHorizontal_, component.horizontal);
      mostVertical_ = std::max(mostVertical_, component.vertical);
    }
    return true;
  }

  // Among the first `count` of the frame's components.
  FrameComponent* findComponent(uint8_t id, int count) {
    for (int index = 0; index < count; ++index) {
      if (components_[index].id == id) return &components_[index];
    }
    return nullptr;
  }

  bool quantTables(ByteSpan payload) {
    ByteReader in(payload);
    while (in.ok() && in.remaining() > 0) {
      const uint8_t head = in.byte();
      const int precision = head >> 4, slot = head & 0xF;
      if (precision > 1 || slot >= kTableSlots) return false;
      // The values are skipped, not judged: 64 bytes at precision 0, 128 at precision 1. A table
      // cut short shows in the reader's state at the end.
      in.skip(size_t{kCoefficients} * (precision + 1));
      quantDefined_[slot] = true;
    }
    return in.ok();
  }

  // The counts of codes of each length must leave room for a code of all ones, which no code may be.
  bool huffmanTables(ByteSpan payload) {
    ByteReader in(payload);
    while (in.ok() && in.remaining() > 0) {
      const uint8_t head = in.byte();
      const int tableClass = head >> 4, slot = head & 0xF;
      if (tableClass > 1 || slot >= kTableSlots) return false;
      const ByteSpan counts = in.bytes(16);
      if (counts.empty()) return false;
      int longest = 0;
      for (int length = 1; length <= 16; ++length) {
        if (counts[length - 1] != 0) longest = length;
      }
      int total = 0;
      uint32_t code = 0;
      for (int length = 1; length <= longest; ++length) {
        total += counts[length - 1];
        code += counts[length - 1];
        // `code` is the next free code of this length. Counts of one 1-bit and one 2-bit code give
        // 1 < 2, then 3 < 4, and pass; two 1-bit codes give 2, which means that the all-ones code
        // 1 was used.
        if (code >= uint32_t{1} << length) return false;
        code <<= 1;
      }
      const ByteSpan symbols = in.bytes(static_cast<size_t>(total));
      if (!in.ok() || total > 256) return false;
      // Symbols of a DC table are bit counts and have a limit. Those of an AC table may be any
      // byte.
      if (tableClass == 0 &&
          std::ranges::any_of(symbols, [](uint8_t category) { return category > kMostDcCategory; }))
        return false;
      huffmanDefined_[tableClass][slot] = true;
    }
    return in.ok();
  }

  bool arithmeticConditioning(ByteSpan payload) {
    if (payload.size() % 2 != 0) return false;
    for (size_t at = 0; at < payload.size(); at += 2) {
      const int tableClass = payload[at] >> 4, slot = payload[at] & 0xF;
      const uint8_t value = payload[at + 1];
      if (tableClass > 1 || slot >= kTableSlots) return false;
      // For DC, the low half is a lower bound and the high half an upper one, so 0x10 passes and
      // 0x01 doesn't. Nothing is stored, because tablesUsable accepts any slot in range under
      // arithmetic coding.
      const bool valid = tableClass == 0 ? (value & 0xF) <= value >> 4 : value >= 1 && value <= 63;
      if (!valid) return false;
    }
    return true;
  }

  // Holds for the scans that follow until another such segment replaces it; 0 turns restarts off.
  bool restartInterval(ByteSpan payload) {
    if (payload.size() != 2) return false;
    restartInterval_ = payload[0] << 8 | payload[1];
    return true;
  }

  // Checks a scan against the frame and the tables defined so far, then sets what
  // entropyCodedSegment needs. It must therefore run right before that method.
  bool scanHeader(ByteSpan payload) {
    if (!frame_) return false;
    ByteReader in(payload);
    const int count = in.byte();
    if (count < 1 || count > componentCount_ || payload.size() != 4 + size_t{2} * count) return false;
    std::array<FrameComponent*, kMostComponents> members{};
    std::array<uint8_t, kMostComponents> tables{};
    for (int index = 0; index < count; ++index) {
      members[index] = findComponent(in.byte(), componentCount_);
      tables[index] = in.byte();
      // A component may appear once in a scan, and its quantization table must be defined by now,
      // not merely somewhere in the stream.
      if (!members[index] || std::count(members.begin(), members.begin() + index, members[index]) != 0 ||
          !quantDefined_[members[index]->quantTable])
        return false;
    }
    const int start = in.byte(), end = in.byte();
    const uint8_t approximation = in.byte();
    const int high = approximation >> 4, low = approximation & 0xF;
    const std::span<FrameComponent* const> scanned(members.data(), static_cast<size_t>(count));

    if (!parametersFit(scanned, start, end, high, low)) return false;
    for (int index = 0; index < count; ++index) {
      if (!tablesUsable(tables[index], start, high)) return false;
    }
    // Markers stand between intervals, not after the last: 100 MCUs at an interval of 10 need 99 /
    // 10 = 9 markers.
    scanRestarts_ = restartInterval_ == 0 ? 0 : (mcusOf(scanned) - 1) / restartInterval_;
    // A Huffman code has a bit at least, and a sequential scan, or a progressive one of DC, codes each block
    // with one. Arithmetic coding can take less.
    scanLeastBits_ = !frame_->arithmetic && start == 0 ? blocksOf(scanned) : 0;
    ++scans_;
    return true;
  }

  // A 640x480 frame sampled 2x2, 1x1, 1x1 has 40 * 30 MCUs of 6 blocks in a full scan, so 7200
  // blocks and at least 7200 bits, or 900 bytes. In a scan of one component an MCU is a single
  // block.
  int64_t blocksOf(std::span<FrameComponent* const> scanned) const {
    if (scanned.size() == 1) return mcusOf(scanned);
    int64_t blocksPerMcu = 0;
    for (const FrameComponent* component : scanned)
      blocksPerMcu += component->horizontal * component->vertical;
    return int64_t{mcusOf(scanned)} * blocksPerMcu;
  }

  // More than a test: it also records the scan in its components, so it may run just once for each
  // scan. A refusal can leave them half updated, which doesn't matter because the walk ends there.
  bool parametersFit(std::span<FrameComponent* const> scanned, int start, int end, int high, int low) {
    if (scanned.size() > 1) {
      int blocks = 0;
      for (const FrameComponent* component : scanned) blocks += component->horizontal * component->vertical;
      if (blocks > kMostBlocksPerMcu) return false;
    }
    if (frame_->process == Process::Sequential) {
      for (FrameComponent* component : scanned) {
        if (std::exchange(component->scanned, true)) return false;
      }
      return start == 0 && end == kCoefficients - 1 && high == 0 && low == 0;
    }
    // Progressive: DC alone, or one component's band of AC; each refinement one bit below the last scan's.
    const bool band = start == 0 ? end == 0 : end >= start && end < kCoefficients && scanned.size() == 1;
    if (!band || low > kMostPointTransform || (high != 0 && low != high - 1)) return false;
    for (FrameComponent* component : scanned) {
      // A component's AC bands may come only after its first DC scan.
      if (start != 0 && component->progression[0] < 0) return false;
      for (int k = start; k <= end; ++k) {
        // A coefficient not coded yet counts as 0, so its first scan must have a `high` of 0. If
        // that scan stored a `low` of 1, the next must come with 1 and 0; starting over with a
        // `high` of 0 is refused.
        if (high != std::max<int>(component->progression[k], 0)) return false;
        component->progression[k] = static_cast<int8_t>(low);
      }
      component->scanned = true;
    }
    return true;
  }

  // Arithmetic coding has its defaults for every slot, Huffman coding for the first two.
  bool tablesUsable(uint8_t tables, int start, int high) const {
    // Both halves must name a slot in range, even when the scan uses only one of them.
    const int dc = tables >> 4, ac = tables & 0xF;
    if (dc >= kTableSlots || ac >= kTableSlots) return false;
    if (frame_->arithmetic) return true;
    const auto usable = [&](int tableClass, int slot) {
      return slot < 2 || huffmanDefined_[tableClass][slot];
    };
    if (frame_->process == Process::Sequential) return usable(0, dc) && usable(1, ac);
    if (start != 0) return usable(1, ac);
    // Refining DC sends plain bits without a Huffman code, so it needs no table. AC scans need
    // theirs in refinements too.
    return high != 0 || usable(0, dc);
  }

  // At most 8192 * 8192 of them, which an int holds.
  int mcusOf(std::span<FrameComponent* const> scanned) const {
    // Interleaved scans pad to whole MCUs, while a lone component is coded to its own size. At
    // 17x17 with a first component of 2x2 over 1x1, an interleaved scan has 2 * 2 MCUs, the first
    // component alone 3 * 3 blocks, and a 1x1 one, 9 samples wide, 2 * 2.
    if (scanned.size() > 1)
      return DivideUp(width_, 8 * mostHorizontal_) * DivideUp(height_, 8 * mostVertical_);
    const FrameComponent& component = *scanned[0];
    return DivideUp(DivideUp(width_ * component.horizontal, mostHorizontal_), 8) *
           DivideUp(DivideUp(height_ * component.vertical, mostVertical_), 8);
  }

  // Up to the marker that ends it, where the reading goes on. Restart markers come in turn, as many as the
  // scan's restart interval calls for, and the segment is long enough for the least bits that its scan codes,
  // so that a frame cut short is refused before its pixels are made.
  bool entropyCodedSegment() {
    const size_t begin = at_;
    int restarts = 0;
    while (at_ < stream_.size()) {
      const void* found = std::memchr(stream_.data() + at_, kPrefix, stream_.size() - at_);
      if (!found) return false;
      const auto prefix = static_cast<size_t>(static_cast<const uint8_t*>(found) - stream_.data());
      size_t code = prefix + 1;
      while (code < stream_.size() && stream_[code] == kPrefix) ++code;
      if (code >= stream_.size()) return false;
      const uint8_t marker = stream_[code];
      // FF 00 stands for a data byte of FF. The zero must follow directly: after fill bytes it is
      // taken for a marker, which ends the scan here and is then refused by segment().
      if (marker == 0 && code == prefix + 1) {
        at_ = code + 1;
      } else if (marker >= kFirstRestart && marker <= kLastRestart) {
        // The codes run from D0 to D7 and begin again, so the ninth marker is D0. One more than
        // the scan calls for is refused at once.
        if (marker != kFirstRestart + restarts % 8 || restarts == scanRestarts_) return false;
        ++restarts;
        at_ = code + 1;
      } else {
        // Back to the prefix, not the code, because nextMarker expects to start on an FF.
        at_ = prefix;
        // Stuffed zeros and restart markers count towards the length, so the bound is loose and
        // refuses only data that can't be complete.
        return restarts == scanRestarts_ &&
               int64_t{8} * static_cast<int64_t>(prefix - begin) >= scanLeastBits_;
      }
    }
    return false;
  }

  bool endOfImage() const {
    // Without a frame there are no components, and the test below would hold for an empty range. A
    // progressive component passes with its DC scan alone; missing AC bands are accepted.
    if (scans_ == 0) return false;
    return std::all_of(components_.begin(), components_.begin() + componentCount_,
                       [](const FrameComponent& component) { return component.scanned; });
  }

  ByteSpan stream_;
  size_t at_ = 0;

  // Points into kFrameTypes, and null until the frame header has come.
  const FrameType* frame_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int componentCount_ = 0;
  int mostHorizontal_ = 1;
  int mostVertical_ = 1;
  std::array<FrameComponent, kMostComponents> components_{};

  std::array<bool, kTableSlots> quantDefined_{};
  std::array<std::array<bool, kTableSlots>, 2> huffmanDefined_{};  // by class: DC, then AC
  int restartInterval_ = 0;
  // This and the least bits belong to the latest scan header and are replaced by the next.
  int scanRestarts_ = 0;
  int64_t scanLeastBits_ = 0;
  int scans_ = 0;
};

}  // namespace

bool IsWellFormedJpeg(ByteSpan stream) {
  return StructureCheck(stream).wellFormed();
}

bool HasCommonSampling(ByteSpan stream) {
  StructureCheck check(stream);
  // The order matters: the sampling is read from components that the walk fills in, and a
  // malformed stream answers false without reading them.
  return check.wellFormed() && check.commonSampling();
}

}  // namespace kv
