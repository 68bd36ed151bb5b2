// The stand-in's TMC decompressor, for previews and tests.
#include "base/byte_order.h"
#include "standin/components/picture_decoder.h"
#include "standin/components/tmc/decoder.h"

namespace kv::standin::tmc {
namespace {

// The extension is the tag, the header's length and the header.
Result<SequenceInfo> SequenceOf(Handle description) {
  for (int32_t index = 1;; ++index) {
    KV_TRY_ASSIGN(const auto extension, ImageExtension(description, "TMI "_4cc, index));
    if (extension.size() < 8 || LoadBig<FourCC>(extension.data()) != "SEQH"_4cc) continue;
    if (const auto sequence = ReadSequenceHeader(ByteSpan(extension).subspan(8))) return *sequence;
    return Status::BadCodecData;
  }
}

class Decompressor {
 public:
  // The picture is of the size that the sequence header states in 12 bits a side, whatever the description
  // says.
  static uint64_t LeastBytes(const ImageFormatDescription&) { return 0; }

  Result<Surface> decode(Handle description, ByteSpan frame) {
    KV_TRY_ASSIGN(const SequenceInfo sequence, SequenceOf(description));
    if (!decoder_ || decoder_->sequence() != sequence) decoder_.emplace(sequence);
    if (!frame.empty() && !decoder_->decode(frame)) return Status::BadCodecData;

    // Full-range samples, as in 'yuvu'.
    const Planes& planes = decoder_->picture();
    const int width = planes[0].width(), height = planes[0].height();
    packed_.clear();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        packed_.push_back(planes[0].at(x, y));
        packed_.push_back(planes[1 + x % 2].at(x / 2, y / 2) ^ 0x80);
      }
    }
    return Surface::Of({packed_.data(), 2 * width, width, height}, pixel_format::kYuvu);
  }

 private:
  std::optional<Decoder> decoder_;
  std::vector<uint8_t> packed_;
};

const BuiltInComponent kComponent = PictureDecoderComponent<Decompressor>("TMC1"_4cc, "TMC");

}  // namespace
}  // namespace kv::standin::tmc
