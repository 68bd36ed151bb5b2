// The decoder of 'cvid' frames.
#include <array>
#include <optional>
#include <vector>

#include "base/byte_reader.h"
#include "base/numeric.h"
#include "image_codecs/cvid/vq_format.h"
#include "standin/components/picture_decoder.h"

namespace kv::standin {
namespace {

using Pixel = std::array<uint8_t, 4>;  // ARGB
using Entry = std::array<Pixel, 4>;
using Codebook = std::array<Entry, 256>;

// A detail entry gives the four pixels of one 2 x 2 quarter of a block. A smooth entry covers a
// whole block, each of its four pixels filling a quarter.
struct Codebooks {
  Codebook detail{};
  Codebook smooth{};
};

struct Unit {
  uint8_t type;
  ByteReader body;
};

// Frames, strips and chunks share this layout: a type in the top byte, then a length that counts
// the four bytes of the head too, so a length of 12 leaves a body of 8 bytes.
std::optional<Unit> ReadUnit(ByteReader& in) {
  const auto head = in.big<uint32_t>();
  const uint32_t length = head & cvid::kMaxLength;
  // A shorter length would wrap around in the subtraction below.
  if (length < sizeof head) return std::nullopt;
  const ByteSpan body = in.bytes(length - sizeof head);
  return in.ok() ? std::optional(Unit{static_cast<uint8_t>(head >> 24), ByteReader(body)}) : std::nullopt;
}

// Flags come in 32-bit words that lie between the other data of a chunk, each word just where its
// first flag is needed. The reader is therefore held by reference and shared with the code that
// reads the data.
class FlagReader {
 public:
  explicit FlagReader(ByteReader& in) : in_(in) {}

  bool get() {
    // Fetches a word on the 1st, 33rd and 65th call, and so on.
    if (used_++ % 32 == 0) word_ = in_.big<uint32_t>();
    // Answers the top bit of the old word and shifts the next flag into its place.
    return std::exchange(word_, word_ << 1) >> 31;
  }

 private:
  ByteReader& in_;
  uint32_t word_ = 0;
  unsigned used_ = 0;
};

class CvidDecoder {
 public:
  // A frame that draws its picture codes every block of 4 x 4 pixels in a bit at least, a skip, after the
  // frame's header.
  static uint64_t LeastBytes(const ImageFormatDescription& image) {
    return LeastBlockCodedBytes(image.width, image.height, 4, 1, kFrameHeaderBytes);
  }

  Result<Surface> decode(Handle description, ByteSpan data) {
    KV_TRY(prepare(description));
    ByteReader in(data);
    std::optional<Unit> frame = ReadUnit(in);
    if (!frame) return Status::BadCodecData;
    frame->body.skip(4);  // the size, which the description gives too
    const size_t stripCount = frame->body.big<uint16_t>();
    if (!frame->body.ok() || stripCount > kMaxStrips) return Status::BadCodecData;
    // The list grows but does not shrink, because the codebooks of a strip carry over to later
    // frames, which may update just some entries.
    strips_.resize(std::max(strips_.size(), stripCount));

    int top = 0;
    for (size_t i = 0; i < stripCount; ++i) {
      // In a key frame a strip starts from the codebooks of the strip above. The copy has to wait
      // until that strip is decoded, as its chunks change them.
      if (frame->type == cvid::kKeyFrame && i > 0) strips_[i] = strips_[i - 1];
      std::optional<Unit> strip = ReadUnit(frame->body);
      if (!strip) return Status::BadCodecData;
      KV_TRY_ASSIGN(top, decodeStrip(strip->body, strips_[i], top));
    }
    return Surface::Of({picture_.row(0)->data(), 4 * picture_.stride(), picture_.width(), picture_.height()},
                       pixel_format::kArgb);
  }

 private:
  static constexpr size_t kMaxStrips = 32;
  static constexpr uint64_t kFrameHeaderBytes = 10;

  Status prepare(Handle description) {
    const ImageFormatDescription& image = ImageDescriptionOf(description);
    const int width = RoundUp<int>(image.width, 4);
    const int height = RoundUp<int>(image.height, 4);
    // At an unchanged size the picture is kept, since skipped blocks show what the previous frame
    // drew there.
    if (picture_.width() == width && picture_.height() == height) return Status::Ok;

    OwnedColorTable table;
    if (image.depth == 8) KV_TRY(HostGetImageDescriptionColorTable(description, table.out()));
    const std::span<const ColorSpec> colors = ColorsOf(table);
    for (size_t i = 0; i < lumaOnlyColors_.size(); ++i) {
      // Colours have 16 bits a channel, of which the high byte is used: without a table entry, 128
      // becomes 0x8000 and then gray 128.
      const auto gray = static_cast<uint16_t>(i << 8);
      const RgbColor rgb = i < colors.size() ? colors[i].rgb : RgbColor{gray, gray, gray};
      lumaOnlyColors_[i] = {0xFF, static_cast<uint8_t>(rgb.red >> 8), static_cast<uint8_t>(rgb.green >> 8),
                            static_cast<uint8_t>(rgb.blue >> 8)};
    }
    picture_ = Plane<Pixel>(width, height);
    return Status::Ok;
  }

  // Answers the row below the strip.
  Result<int> decodeStrip(ByteReader& in, Codebooks& codebooks, int top) {
    in.skip(4);
    const int rows = RoundUp<int>(in.big<uint16_t>(), 4);
    const int width = RoundUp<int>(in.big<uint16_t>(), 4);
    // Keeps the window that DrawBlocks writes to inside the picture.
    if (!in.ok() || top + rows > picture_.height() || width > picture_.width()) return Status::BadCodecData;

    while (in.remaining() > 0) {
      std::optional<Unit> chunk = ReadUnit(in);
      if (!chunk) return Status::BadCodecData;
      // The high half of the type tells the kind of chunk and the low half its options. Other
      // kinds are passed over, as ReadUnit has already moved beyond them.
      if ((chunk->type & 0xF0) == cvid::kCodebookChunk) {
        readCodebook(*chunk, chunk->type & cvid::kSmoothCodebook ? codebooks.smooth : codebooks.detail);
      } else if ((chunk->type & 0xF0) == cvid::kVectorChunk) {
        DrawBlocks(*chunk, codebooks, picture_.view().window(0, top, width, rows));
      }
      if (!chunk->body.ok()) return Status::BadCodecData;
    }
    return top + rows;
  }

  void readCodebook(Unit& chunk, Codebook& codebook) const {
    ByteReader& in = chunk.body;
    FlagReader flags(in);
    // A chunk may end before 256 entries; the rest keep their earlier values, as do entries whose
    // flag is clear in a partial codebook.
    for (size_t i = 0; i < codebook.size() && in.remaining() > 0; ++i) {
      if ((chunk.type & cvid::kPartialCodebook) && !flags.get()) continue;
      const std::array lumas{in.byte(), in.byte(), in.byte(), in.byte()};
      if (chunk.type & cvid::kLumaOnlyCodebook) {
        for (int k = 0; k < 4; ++k) codebook[i][k] = lumaOnlyColors_[lumas[k]];
        continue;
      }
      const int8_t u = in.big<int8_t>();
      const int8_t v = in.big<int8_t>();
      for (int k = 0; k < 4; ++k) {
        // With a luma of 100, u = 10 and v = -20, red is 60, green 115 and blue 120. Sums can
        // leave the range of a byte, such as 250 + 2 * 10, and are clamped.
        codebook[i][k] = {0xFF, ClampToByte(lumas[k] + 2 * v), ClampToByte(lumas[k] - u / 2 - v),
                          ClampToByte(lumas[k] + 2 * u)};
      }
    }
  }

  static void DrawBlocks(Unit& chunk, const Codebooks& codebooks, PlaneView<Pixel> strip) {
    FlagReader flags(chunk.body);
    for (int y = 0; y < strip.height; y += 4) {
      for (int x = 0; x < strip.width; x += 4) {
        // Each condition tests the chunk's type first, because get() uses up a flag and must run
        // only where the chunk has one.
        if ((chunk.type & cvid::kWithSkips) && !flags.get()) continue;
        const bool inDetail = !(chunk.type & cvid::kAllSmooth) && flags.get();
        // A smooth block takes one index byte. A detail block takes four, one for each quarter,
        // read in the loop.
        const Entry* smooth = inDetail ? nullptr : &codebooks.smooth[chunk.body.byte()];
        for (int quarter = 0; quarter < 4; ++quarter) {
          const Entry pixels =
              smooth ? Entry{(*smooth)[quarter], (*smooth)[quarter], (*smooth)[quarter], (*smooth)[quarter]}
                     : codebooks.detail[chunk.body.byte()];
          // Quarters and their pixels both run left to right, then down: in the block at (8, 4),
          // pixel 1 of quarter 3 lands at (11, 6).
          for (int k = 0; k < 4; ++k)
            strip.at(x + quarter % 2 * 2 + k % 2, y + quarter / 2 * 2 + k / 2) = pixels[k];
        }
      }
    }
  }

  Plane<Pixel> picture_;
  std::vector<Codebooks> strips_;
  std::array<Pixel, 256> lumaOnlyColors_{};
};

const BuiltInComponent kComponent = PictureDecoderComponent<CvidDecoder>("cvid"_4cc, "Vector Quantizer");

}  // namespace
}  // namespace kv::standin
