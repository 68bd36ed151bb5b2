// JPEG reading on libjpeg-turbo, through its TurboJPEG interface, which answers every error as a status.
#include <turbojpeg.h>

#include "platform/jpeg_structure.h"
#include "platform/platform.h"

namespace kv {

JpegReader::~JpegReader() {
  if (decoder_) tjDestroy(decoder_);
}

// A warning means damaged data that libjpeg would conceal (a cut scan, a corrupt code), and such a frame is
// refused like any other that does not read whole. Damaged progressive data can ask for endless scans.
Result<RgbaImage> JpegReader::read(ByteSpan stream, int mostWidth, int mostHeight) {
  constexpr int kFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
  if (!IsWellFormedJpeg(stream)) return Status::BadCodecData;
  if (!decoder_) decoder_ = tjInitDecompress();
  if (!decoder_) return Status::OutOfMemory;
  // An error in the header leaves libjpeg in the middle of reading one, where it would refuse every later
  // frame; a new handle starts the next one afresh.
  const auto refuse = [this] {
    tjDestroy(decoder_);
    decoder_ = nullptr;
    return Status::BadCodecData;
  };
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(decoder_, stream.data(), stream.size(), &width, &height, &subsampling,
                          &colorspace) != 0)
    return refuse();
  if (width > mostWidth || height > mostHeight) return Status::BadCodecData;
  pixels_.resize(size_t{4} * width * height);
  if (tjDecompress2(decoder_, stream.data(), stream.size(), pixels_.data(), width, 4 * width, height,
                    TJPF_RGBA, kFlags) != 0)
    return refuse();
  return RgbaImage{pixels_.data(), width, height};
}

}  // namespace kv
